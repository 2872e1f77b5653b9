// The web view of the GTK host: a WebKitGTK view placed in the window's
// fixed container at the control's rectangle. Page events reach the control
// from an idle callback, so a handler may close the window safely.
// Built as its own module (liblumora_kit_web.so), loaded with the first web
// view, so that windows without a web page do not carry WebKit in memory.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "kit/native/Backend.h"
#include "platform/encoding.h"

namespace kit {

using platform::Utf8ToWide;
using platform::WideToUtf8;

class GtkWebView : public IWebView {
 public:
  GtkWebView(GtkWidget* fixed, IWebViewEvents* events)
      : m_fixed(fixed),
        m_events(events),
        m_alive(std::make_shared<bool>(true)),
        m_untrusted(events && events->IsUntrustedContent()) {
    if (m_untrusted) {
      // A session of its own that keeps nothing on disk, its page process in
      // the bubblewrap sandbox; it ends with the view, and so do its processes.
      m_context = webkit_web_context_new_ephemeral();
      webkit_web_context_set_sandbox_enabled(m_context, TRUE);
      m_view = webkit_web_view_new_with_context(m_context);
      WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(m_view));
      // Plugins are gone from WebKitGTK altogether; the rest is switched off here.
      webkit_settings_set_enable_developer_extras(settings, FALSE);
      webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
      webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
      webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
      webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
      webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
      g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(OnProcessGone), this);
    } else {
      m_view = webkit_web_view_new();
    }
    g_object_ref_sink(m_view);
    gtk_fixed_put(GTK_FIXED(fixed), m_view, 0, 0);
    g_object_add_weak_pointer(G_OBJECT(fixed), reinterpret_cast<gpointer*>(&m_fixed));
    g_signal_connect(m_view, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(OnCreate), this);
    gtk_widget_show(m_view);
  }

  ~GtkWebView() override {
    *m_alive = false;
    g_signal_handlers_disconnect_by_data(m_view, this);
    if (m_fixed) {
      g_object_remove_weak_pointer(G_OBJECT(m_fixed), reinterpret_cast<gpointer*>(&m_fixed));
      if (gtk_widget_get_parent(m_view) == m_fixed) gtk_container_remove(GTK_CONTAINER(m_fixed), m_view);
    }
    g_object_unref(m_view);
    if (m_context) g_object_unref(m_context);
  }

  void Navigate(const std::wstring& url) override {
    m_failed = false;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(m_view), WideToUtf8(url).c_str());
  }

  void LoadHtml(const std::wstring& html, const std::wstring& baseUrl) override {
    m_failed = false;
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(m_view), WideToUtf8(html).c_str(), WideToUtf8(baseUrl).c_str());
  }

  void SetRect(const RECT& rc) override {
    if (!m_fixed) return;
    gtk_fixed_move(GTK_FIXED(m_fixed), m_view, rc.left, rc.top);
    gtk_widget_set_size_request(m_view, std::max<int>(1, rc.right - rc.left), std::max<int>(1, rc.bottom - rc.top));
  }

  void SetVisible(bool visible) override { gtk_widget_set_visible(m_view, visible); }

  std::wstring CurrentUrl() const override {
    const gchar* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(m_view));
    return Utf8ToWide(uri ? uri : "");
  }

 private:
  // Runs fn later on the UI thread unless the view is gone by then.
  void Later(std::function<void(IWebViewEvents*)> fn) {
    struct Call {
      std::weak_ptr<bool> alive;
      IWebViewEvents* events;
      std::function<void(IWebViewEvents*)> fn;
    };
    auto* call = new Call{m_alive, m_events, std::move(fn)};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto* c = static_cast<Call*>(p);
          if (auto alive = c->alive.lock(); alive && *alive) c->fn(c->events);
          return G_SOURCE_REMOVE;
        },
        call, [](gpointer p) { delete static_cast<Call*>(p); });
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (event != WEBKIT_LOAD_FINISHED || self->m_failed) return;
    const gchar* uri = webkit_web_view_get_uri(view);
    std::wstring url = Utf8ToWide(uri ? uri : "");
    if (self->m_untrusted) {
      // An error page of the server is no content to show.
      WebKitWebResource* main = webkit_web_view_get_main_resource(view);
      WebKitURIResponse* response = main ? webkit_web_resource_get_response(main) : nullptr;
      const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
      if (status >= 400) {
        self->m_failed = true;
        self->Later([url, status](IWebViewEvents* e) { e->OnLoadFailed(url, static_cast<int>(status)); });
        return;
      }
    }
    self->Later([url](IWebViewEvents* e) { e->OnLoadComplete(url); });
  }

  static void OnProcessGone(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    self->m_failed = true;
    const gchar* uri = webkit_web_view_get_uri(view);
    std::wstring url = Utf8ToWide(uri ? uri : "");
    const int code = -1000 - static_cast<int>(reason);
    self->Later([url, code](IWebViewEvents* e) { e->OnLoadFailed(url, code); });
  }

  static bool AllowedForUntrusted(const char* uri) {
    if (!uri) return false;
    const std::string u(uri);
    return u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0 || u == "about:blank";
  }

  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    // A navigation this view refused itself is no failure of the page.
    if (error && error->domain == WEBKIT_POLICY_ERROR &&
        error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
      return TRUE;
    self->m_failed = true;
    std::wstring url = Utf8ToWide(uri ? uri : "");
    const int code = error ? error->code : -1;
    self->Later([url, code](IWebViewEvents* e) { e->OnLoadFailed(url, code); });
    return TRUE;  // no error page: the window decides what to show
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self->m_untrusted) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (!AllowedForUntrusted(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        // A followed link leaves the view: the handler opens it elsewhere.
        std::wstring url = Utf8ToWide(uri);
        webkit_policy_decision_ignore(decision);
        self->Later([url](IWebViewEvents* e) { e->OnNewWindow(url); });
        return TRUE;
      }
      return FALSE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::wstring url = Utf8ToWide(uri ? uri : "");
    // The page never gets a window of its own; the control's handler opens the address.
    webkit_policy_decision_ignore(decision);
    self->Later([url](IWebViewEvents* e) { e->OnNewWindow(url); });
    return TRUE;
  }

  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::wstring url = Utf8ToWide(uri ? uri : "");
    self->Later([url](IWebViewEvents* e) { e->OnNewWindow(url); });
    return nullptr;
  }

  GtkWidget* m_view = nullptr;
  WebKitWebContext* m_context = nullptr;  // own session of an untrusted view
  GtkWidget* m_fixed;
  IWebViewEvents* m_events;
  std::shared_ptr<bool> m_alive;
  bool m_untrusted;
  bool m_failed = false;
};

}  // namespace kit

extern "C" kit::IWebView* LumoraKitMakeWebView(GtkWidget* fixed, kit::IWebViewEvents* events) {
  return new kit::GtkWebView(fixed, events);
}
