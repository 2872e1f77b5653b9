// Desktop services on GTK: the notification-area icon (GtkStatusIcon), its
// balloon (a libnotify desktop notification) and GtkFileChooserDialog.
#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include <memory>

#include "kit/core/DuiString.h"
#include "kit/core/Log.h"
#include "kit/host/DesktopServices.h"
#include "kit/host/WindowRecord.h"
#include "kit/layout/ResourceLoader.h"

// Pairs with G_GNUC_END_IGNORE_DEPRECATIONS at the end of the file; the two must stay matched.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // GtkStatusIcon is what X11 trays speak

namespace kit {

GtkWidget* GtkToplevelOf(HWND hWnd);

namespace {

// Reads the default seat's pointer position in screen coordinates at the moment a tray button
// event is handled.
POINT PointerPos() {
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return POINT{x, y};
}

class GtkTrayIcon : public ITrayIcon {
 public:
  // The icon starts hidden, so it appears only after SetVisible(true). The handler receives this
  // object as data, which is why the destructor disconnects it first.
  GtkTrayIcon() : m_icon(gtk_status_icon_new()) {
    gtk_status_icon_set_visible(m_icon, FALSE);
    g_signal_connect(m_icon, "button-press-event", G_CALLBACK(OnButton), this);
  }
  // Disconnects before unref so no signal reaches a destroyed object, and hides the icon so it
  // leaves the tray at once.
  ~GtkTrayIcon() override {
    g_signal_handlers_disconnect_by_data(m_icon, this);
    gtk_status_icon_set_visible(m_icon, FALSE);
    g_object_unref(m_icon);
    if (m_note) g_object_unref(m_note);
  }

  // An empty type reads name as a file path; any other type looks it up as a compiled resource.
  // The pixbuf loader detects the picture format from the bytes.
  bool SetIcon(const std::wstring& name, const std::wstring& type) override {
    std::string bytes;
    const bool found = type.empty() ? ReadFileBytes(WideToUtf8(name), bytes) : FindCompiledResource(name, type, bytes);
    if (!found) {
      KitLog("tray icon %s not found", WideToUtf8(name).c_str());
      return false;
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    // The loader is closed even when writing failed so it finishes cleanly; success needs both
    // write and close.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    if (ok) gtk_status_icon_set_from_pixbuf(m_icon, gdk_pixbuf_loader_get_pixbuf(loader));
    else KitLog("tray icon %s is no picture", WideToUtf8(name).c_str());
    g_object_unref(loader);
    return ok;
  }

  void SetTooltip(const std::wstring& text) override {
    gtk_status_icon_set_tooltip_text(m_icon, WideToUtf8(text).c_str());
  }
  void SetVisible(bool visible) override { gtk_status_icon_set_visible(m_icon, visible); }
  bool IsVisible() const override { return gtk_status_icon_get_visible(m_icon); }

  // Initializes libnotify on first use. Each call unrefs the previous notification and builds a
  // new one, so only the latest balloon can report a click; a timeout of zero or less uses the
  // server's default.
  bool ShowBalloon(const std::wstring& title, const std::wstring& text, int timeoutMs) override {
    if (!notify_is_initted() && !notify_init("Lumora")) return false;
    if (m_note) g_object_unref(m_note);
    m_note = notify_notification_new(WideToUtf8(title).c_str(), WideToUtf8(text).c_str(), nullptr);
    notify_notification_set_timeout(m_note, timeoutMs > 0 ? timeoutMs : NOTIFY_EXPIRES_DEFAULT);
    // "default" is the action libnotify runs when the notification body is clicked; it calls
    // onBalloonClick.
    notify_notification_add_action(m_note, "default", "open", OnBalloonAction, this, nullptr);
    GError* error = nullptr;
    if (!notify_notification_show(m_note, &error)) {
      KitLog("balloon not shown: %s", error ? error->message : "no notification service");
      if (error) g_error_free(error);
      return false;
    }
    return true;
  }

 private:
  // A left double click, a left click and a right click each go to their own callback when set;
  // GTK sends plain presses before a double press, so a double click also fires onClick. Every
  // press returns TRUE, even when no callback ran.
  static gboolean OnButton(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    const POINT pt = PointerPos();
    if (e->button == 1 && e->type == GDK_2BUTTON_PRESS && self->onDoubleClick) self->onDoubleClick(pt);
    else if (e->button == 1 && e->type == GDK_BUTTON_PRESS && self->onClick) self->onClick(pt);
    else if (e->button == 3 && e->type == GDK_BUTTON_PRESS && self->onRightClick) self->onRightClick(pt);
    return TRUE;
  }
  static void OnBalloonAction(NotifyNotification*, char*, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    if (self->onBalloonClick) self->onBalloonClick();
  }

  GtkStatusIcon* m_icon;
  NotifyNotification* m_note = nullptr;
};

// Null when the owner has no GTK toplevel; the dialog then has no parent window.
GtkWindow* OwnerWindow(HWND owner) {
  GtkWidget* toplevel = GtkToplevelOf(owner);
  return toplevel ? GTK_WINDOW(toplevel) : nullptr;
}

class GtkFileDialogs : public IFileDialogs {
 public:
  bool OpenFiles(HWND owner, const std::wstring& title, const std::vector<FileFilter>& filters, bool multiple,
                 std::vector<std::wstring>* files) override {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(WideToUtf8(title).c_str(), OwnerWindow(owner),
                                                    GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    for (const FileFilter& f : filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, WideToUtf8(f.name).c_str());
      std::wstring patterns = f.patterns;
      size_t start = 0;
      // Splits at ';' and skips empty pieces: "*.png;;*.jpg;" adds "*.png" and "*.jpg". Looping
      // while start <= size lets the last piece, without a trailing ';', still be added.
      while (start <= patterns.size()) {
        size_t end = patterns.find(L';', start);
        if (end == std::wstring::npos) end = patterns.size();
        if (end > start) gtk_file_filter_add_pattern(filter, WideToUtf8(patterns.substr(start, end - start)).c_str());
        start = end + 1;
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
    // gtk_dialog_run blocks in a nested main loop until the user answers or closes the dialog.
    const bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
    if (ok && files) {
      files->clear();
      // The caller owns each returned string and the list, so both are freed after copying.
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* it = names; it; it = it->next) {
        files->push_back(Utf8ToWide(static_cast<const char*>(it->data)));
        g_free(it->data);
      }
      g_slist_free(names);
    }
    gtk_widget_destroy(dialog);
    // False when cancelled, when files is null, or when no file was chosen.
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
      // An accepted dialog with no filename still fails; folder may be null and is written only on
      // success.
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
  // Each call makes a new, independent icon owned by the caller.
  std::unique_ptr<ITrayIcon> CreateTrayIcon() override { return std::make_unique<GtkTrayIcon>(); }
  IFileDialogs& FileDialogs() override { return m_dialogs; }

 private:
  GtkFileDialogs m_dialogs;
};

}  // namespace

std::unique_ptr<IDesktopServices> MakeGtkDesktopServices() { return std::make_unique<GtkDesktopServices>(); }

}  // namespace kit

G_GNUC_END_IGNORE_DEPRECATIONS
