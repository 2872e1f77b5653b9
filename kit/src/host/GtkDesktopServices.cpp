// Desktop services on GTK: the notification-area icon (an AppIndicator when
// the desktop has a StatusNotifier host, else a GtkStatusIcon), its balloon
// (a libnotify desktop notification) and GtkFileChooserDialog.
#include <dlfcn.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <libnotify/notify.h>

#include <cctype>
#include <memory>
#include <string>

#include "kit/core/DuiString.h"
#include "kit/core/Log.h"
#include "kit/native/DesktopServices.h"
#include "kit/native/WindowRecord.h"
#include "kit/core/ResourceLoader.h"
#include "platform/folders.h"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // GtkStatusIcon is what X11 trays speak

namespace kit {

// Maps a window handle to its GTK toplevel, or to null; OwnerWindow uses it to parent the file
// dialogs.
GtkWidget* GtkToplevelOf(HWND hWnd);

namespace {

// Returns the screen position of the default seat's pointer, which is passed to the tray click
// callbacks.
POINT PointerPos() {
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return POINT{x, y};
}

// A GtkMenu of the items; each activation runs its action on the UI thread.
GtkWidget* BuildMenu(const std::vector<TrayMenuItem>& items) {
  // Each item's action is copied to the heap and freed by the signal's destroy notifier when the
  // menu item goes away; an empty action is skipped when activated. show_all is needed because new
  // items start hidden.
  GtkWidget* menu = gtk_menu_new();
  for (const TrayMenuItem& item : items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(WideToUtf8(item.text).c_str());
    auto* action = new std::function<void()>(item.action);
    g_signal_connect_data(
        entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          auto* run = static_cast<std::function<void()>*>(data);
          if (*run) (*run)();
        }),
        action, +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);
  return menu;
}

// Decodes a picture (compiled resource or file) into a pixbuf; null when it is none.
GdkPixbuf* LoadIconPixbuf(const std::wstring& name, const std::wstring& type) {
  std::string bytes;
  // An empty type means name is a file path; otherwise name is looked up among the compiled
  // resources.
  const bool found = type.empty() ? ReadFileBytes(WideToUtf8(name), bytes) : FindCompiledResource(name, type, bytes);
  if (!found) {
    KitLog("tray icon %s not found", WideToUtf8(name).c_str());
    return nullptr;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  // The loader is always closed, even after a failed write, because close is evaluated before ok.
  // The pixbuf belongs to the loader, so it is referenced before the loader is released, and the
  // caller owns that reference.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* pixbuf = ok ? GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader))) : nullptr;
  if (!pixbuf) KitLog("tray icon %s is no picture", WideToUtf8(name).c_str());
  g_object_unref(loader);
  return pixbuf;
}

bool ShowNotification(NotifyNotification** note, const std::wstring& title, const std::wstring& text, int timeoutMs,
                      NotifyActionCallback onAction, gpointer data) {
  // libnotify is initialised on first use. Each balloon replaces the icon's previous notification
  // object, so at most one is held per icon.
  if (!notify_is_initted() && !notify_init("Lumora")) return false;
  if (*note) g_object_unref(*note);
  *note = notify_notification_new(WideToUtf8(title).c_str(), WideToUtf8(text).c_str(), nullptr);
  // A timeout of zero or less uses the notification server's default expiry.
  notify_notification_set_timeout(*note, timeoutMs > 0 ? timeoutMs : NOTIFY_EXPIRES_DEFAULT);
  // The default action calls onAction when the user activates the notification itself.
  notify_notification_add_action(*note, "default", "open", onAction, data, nullptr);
  GError* error = nullptr;
  if (!notify_notification_show(*note, &error)) {
    KitLog("balloon not shown: %s", error ? error->message : "no notification service");
    if (error) g_error_free(error);
    return false;
  }
  return true;
}

// A tray icon built on GtkStatusIcon. It starts hidden until SetVisible(true) is called, presses
// are routed through OnButton, and the menu and balloon objects it holds are released in its
// destructor.
class GtkTrayIcon : public ITrayIcon {
 public:
  GtkTrayIcon() : m_icon(gtk_status_icon_new()) {
    gtk_status_icon_set_visible(m_icon, FALSE);
    g_signal_connect(m_icon, "button-press-event", G_CALLBACK(OnButton), this);
  }
  ~GtkTrayIcon() override {
    // Handlers are disconnected first, so no press can arrive for a half-destroyed object.
    g_signal_handlers_disconnect_by_data(m_icon, this);
    gtk_status_icon_set_visible(m_icon, FALSE);
    g_object_unref(m_icon);
    if (m_note) g_object_unref(m_note);
    if (m_menu) gtk_widget_destroy(m_menu);
  }

  bool SetIcon(const std::wstring& name, const std::wstring& type) override {
    GdkPixbuf* pixbuf = LoadIconPixbuf(name, type);
    if (!pixbuf) return false;
    gtk_status_icon_set_from_pixbuf(m_icon, pixbuf);
    // The status icon keeps its own reference to the pixbuf, so this one is dropped.
    g_object_unref(pixbuf);
    return true;
  }
  void SetTooltip(const std::wstring& text) override {
    gtk_status_icon_set_tooltip_text(m_icon, WideToUtf8(text).c_str());
  }
  void SetVisible(bool visible) override { gtk_status_icon_set_visible(m_icon, visible); }
  bool IsVisible() const override { return gtk_status_icon_get_visible(m_icon); }

  bool ShowBalloon(const std::wstring& title, const std::wstring& text, int timeoutMs) override {
    return ShowNotification(&m_note, title, text, timeoutMs, OnBalloonAction, this);
  }
  void SetMenu(std::vector<TrayMenuItem> items) override {
    ITrayIcon::SetMenu(std::move(items));
    if (m_menu) gtk_widget_destroy(m_menu);
    // The menu is rebuilt from the list stored by the base class; an empty list leaves the icon
    // without a menu.
    m_menu = menu.empty() ? nullptr : BuildMenu(menu);
  }

 private:
  static gboolean OnButton(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    const POINT pt = PointerPos();
    // A left double-click, a left click and a right click each go to their own callback, and the
    // popup menu opens only when no onRightClick is set. GTK also delivers the single presses of a
    // double-click, so onClick runs before onDoubleClick. Returning TRUE stops GTK from handling
    // the press further.
    if (e->button == 1 && e->type == GDK_2BUTTON_PRESS && self->onDoubleClick) self->onDoubleClick(pt);
    else if (e->button == 1 && e->type == GDK_BUTTON_PRESS && self->onClick) self->onClick(pt);
    else if (e->button == 3 && e->type == GDK_BUTTON_PRESS && self->onRightClick) self->onRightClick(pt);
    else if (e->button == 3 && e->type == GDK_BUTTON_PRESS && self->m_menu)
      gtk_menu_popup_at_pointer(GTK_MENU(self->m_menu), reinterpret_cast<GdkEvent*>(e));
    return TRUE;
  }
  static void OnBalloonAction(NotifyNotification*, char*, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    if (self->onBalloonClick) self->onBalloonClick();
  }

  GtkStatusIcon* m_icon;
  NotifyNotification* m_note = nullptr;
  GtkWidget* m_menu = nullptr;
};

// An AppIndicator (StatusNotifierItem), from libayatana-appindicator3 loaded
// at run time: the desktop draws the icon and shows the menu itself.
struct AppIndicatorApi {
  // These are function pointers into libayatana-appindicator3, with indicator objects passed as
  // opaque pointers and enums passed as int.
  void* (*create)(const char* id, const char* icon, int category) = nullptr;
  void (*setStatus)(void* indicator, int status) = nullptr;
  void (*setMenu)(void* indicator, GtkMenu* menu) = nullptr;
  void (*setIconFull)(void* indicator, const char* icon, const char* description) = nullptr;
  void (*setTitle)(void* indicator, const char* title) = nullptr;
  // The library is opened once, on the first call; if it or any of the five symbols is missing,
  // Get returns null from then on. The handle is never closed, which keeps the pointers valid.
  static const AppIndicatorApi* Get() {
    static AppIndicatorApi api;
    static bool loaded = [] {
      void* lib = dlopen("libayatana-appindicator3.so.1", RTLD_NOW | RTLD_LOCAL);
      if (!lib) return false;
      api.create = reinterpret_cast<decltype(api.create)>(dlsym(lib, "app_indicator_new"));
      api.setStatus = reinterpret_cast<decltype(api.setStatus)>(dlsym(lib, "app_indicator_set_status"));
      api.setMenu = reinterpret_cast<decltype(api.setMenu)>(dlsym(lib, "app_indicator_set_menu"));
      api.setIconFull = reinterpret_cast<decltype(api.setIconFull)>(dlsym(lib, "app_indicator_set_icon_full"));
      api.setTitle = reinterpret_cast<decltype(api.setTitle)>(dlsym(lib, "app_indicator_set_title"));
      return api.create && api.setStatus && api.setMenu && api.setIconFull && api.setTitle;
    }();
    return loaded ? &api : nullptr;
  }
};

// Whether a StatusNotifier host listens on the session bus.
bool HaveStatusNotifierHost() {
  // Asks the bus daemon whether the StatusNotifier watcher name has an owner, waiting at most 500
  // ms. No bus, no reply or an error all count as no host.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 500, nullptr, nullptr);
  gboolean has = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return has;
}

// A tray icon built on an AppIndicator. The desktop draws it and opens its menu, so clicks reach
// the program only through menu entries, and the icon is handed over as a PNG file.
class IndicatorTrayIcon : public ITrayIcon {
 public:
  // These values are passed to the library as its category and status enums.
  static constexpr int kCategoryApplicationStatus = 0;
  static constexpr int kStatusPassive = 0;
  static constexpr int kStatusActive = 1;

  explicit IndicatorTrayIcon(const AppIndicatorApi* api) : m_api(api) {
    m_indicator = m_api->create("lumora", "lumora", kCategoryApplicationStatus);
    m_api->setTitle(m_indicator, "Lumora");
    // A menu is installed at once, so the indicator has one before any items are given.
    SetMenu({});
  }
  ~IndicatorTrayIcon() override {
    m_api->setStatus(m_indicator, kStatusPassive);
    g_object_unref(m_indicator);
    if (m_note) g_object_unref(m_note);
    // The PNG written by SetIcon is deleted together with the icon.
    if (!m_iconFile.empty()) g_remove(m_iconFile.c_str());
  }
  bool SetIcon(const std::wstring& name, const std::wstring& type) override {
    GdkPixbuf* pixbuf = LoadIconPixbuf(name, type);
    if (!pixbuf) return false;
    // The indicator takes an icon name or a file: write the picture for it.
    if (m_iconFile.empty())
      m_iconFile = platform::GetKnownFolder(platform::KnownFolder::RuntimeDir) + "/lumora-tray-" +
                   std::to_string(getpid()) + ".png";
    const bool ok = gdk_pixbuf_save(pixbuf, m_iconFile.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    if (ok) m_api->setIconFull(m_indicator, m_iconFile.c_str(), "Lumora");
    return ok;
  }
  void SetTooltip(const std::wstring& text) override { m_api->setTitle(m_indicator, WideToUtf8(text).c_str()); }
  void SetVisible(bool visible) override {
    // The visibility is remembered here, because IsVisible answers from this flag rather than
    // asking the library.
    m_visible = visible;
    m_api->setStatus(m_indicator, visible ? kStatusActive : kStatusPassive);
  }
  bool IsVisible() const override { return m_visible; }
  bool ShowBalloon(const std::wstring& title, const std::wstring& text, int timeoutMs) override {
    return ShowNotification(&m_note, title, text, timeoutMs, OnBalloonAction, this);
  }
  void SetMenu(std::vector<TrayMenuItem> items) override {
    ITrayIcon::SetMenu(std::move(items));
    // An indicator always has a menu; the first entry brings the window back when nothing else was given.
    std::vector<TrayMenuItem> shown = menu;
    if (shown.empty())
      shown.push_back({L"Lumora", [this] {
                         // The fallback entry has no pointer position, so onDoubleClick gets {0,
                         // 0}.
                         if (onDoubleClick) onDoubleClick(POINT{0, 0});
                       }});
    // A fresh GtkMenu is built on every call and handed to the indicator.
    m_api->setMenu(m_indicator, GTK_MENU(BuildMenu(shown)));
  }

 private:
  static void OnBalloonAction(NotifyNotification*, char*, gpointer data) {
    auto* self = static_cast<IndicatorTrayIcon*>(data);
    if (self->onBalloonClick) self->onBalloonClick();
  }
  const AppIndicatorApi* m_api;
  void* m_indicator = nullptr;
  NotifyNotification* m_note = nullptr;
  std::string m_iconFile;
  bool m_visible = false;
};

GtkWindow* OwnerWindow(HWND owner) {
  GtkWidget* toplevel = GtkToplevelOf(owner);
  // With no toplevel, the dialogs open without a parent window.
  return toplevel ? GTK_WINDOW(toplevel) : nullptr;
}

// A MIME type ("image/png") matches by content type; a pattern ("*.jpg") in
// any case of its letters, as pictures come named ".JPG" as often as ".jpg".
void AddToFilter(GtkFileFilter* filter, const std::string& entry) {
  if (entry.find('/') != std::string::npos) {
    gtk_file_filter_add_mime_type(filter, entry.c_str());
    return;
  }
  std::string pattern;
  // ASCII letters become case-insensitive bracket classes, so *.jpg becomes *.[jJ][pP][gG]. Other
  // bytes, including UTF-8 sequences, are copied unchanged.
  for (char c : entry) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u) && u < 0x80) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  gtk_file_filter_add_pattern(filter, pattern.c_str());
}

class GtkFileDialogs : public IFileDialogs {
 public:
  bool OpenFiles(HWND owner, const std::wstring& title, const std::vector<FileFilter>& filters, bool multiple,
                 std::vector<std::wstring>* files) override {
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(WideToUtf8(title).c_str(), OwnerWindow(owner), GTK_FILE_CHOOSER_ACTION_OPEN,
                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    for (const FileFilter& f : filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, WideToUtf8(f.name).c_str());
      std::wstring patterns = f.patterns;
      size_t start = 0;
      // Patterns are split at ';' and empty pieces are skipped, so "*.png;;image/jpeg" adds one
      // pattern and one MIME type. The <= test lets the piece after the final ';' be read.
      while (start <= patterns.size()) {
        size_t end = patterns.find(L';', start);
        if (end == std::wstring::npos) end = patterns.size();
        if (end > start) AddToFilter(filter, WideToUtf8(patterns.substr(start, end - start)));
        start = end + 1;
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
    // gtk_dialog_run blocks in a nested main loop until the dialog is answered.
    const bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
    if (ok && files) {
      files->clear();
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* it = names; it; it = it->next) {
        files->push_back(Utf8ToWide(static_cast<const char*>(it->data)));
        g_free(it->data);
      }
      g_slist_free(names);
    }
    gtk_widget_destroy(dialog);
    // Returns true only when the dialog was accepted, files was given and at least one name came
    // back.
    return ok && files && !files->empty();
  }

  bool ChooseFolder(HWND owner, const std::wstring& title, const std::wstring& startFolder,
                    std::wstring* folder) override {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(WideToUtf8(title).c_str(), OwnerWindow(owner),
                                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    if (!startFolder.empty())
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), WideToUtf8(startFolder).c_str());
    bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
    if (ok) {
      gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      // An accepted dialog without a local filename still counts as a failure. A null folder
      // pointer is allowed and only skips the copy.
      ok = name != nullptr;
      if (name && folder) *folder = Utf8ToWide(name);
      g_free(name);
    }
    gtk_widget_destroy(dialog);
    return ok;
  }
};

class GtkDesktopServices : public IDesktopServices {
 public:
  std::unique_ptr<ITrayIcon> CreateTrayIcon() override {
    const AppIndicatorApi* indicator = AppIndicatorApi::Get();
    // The indicator is used only when the library has loaded and a StatusNotifier host is present
    // at this call; otherwise the status icon is used.
    if (indicator && HaveStatusNotifierHost()) return std::make_unique<IndicatorTrayIcon>(indicator);
    return std::make_unique<GtkTrayIcon>();
  }
  IFileDialogs& FileDialogs() override { return m_dialogs; }

 private:
  GtkFileDialogs m_dialogs;
};

}  // namespace

std::unique_ptr<IDesktopServices> MakeGtkDesktopServices() { return std::make_unique<GtkDesktopServices>(); }

}  // namespace kit

// Ends the deprecation-warning suppression opened above the namespace.
G_GNUC_END_IGNORE_DEPRECATIONS
