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

#include "kit/host/Backend.h"
#include "platform/encoding.h"

namespace kit {

using platform::Utf8ToWide;
using platform::WideToUtf8;

class GtkWebView : public IWebView {
 public:
  GtkWebView(GtkWidget* fixed, IWebViewEvents* events)
      : m_fixed(fixed), m_events(events), m_alive(std::make_shared<bool>(true)) {
    m_view = webkit_web_view_new();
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
    self->Later([url](IWebViewEvents* e) { e->OnLoadComplete(url); });
  }

  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    self->m_failed = true;
    std::wstring url = Utf8ToWide(uri ? uri : "");
    const int code = error ? error->code : -1;
    self->Later([url, code](IWebViewEvents* e) { e->OnLoadFailed(url, code); });
    return TRUE;  // no error page: the window decides what to show
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    auto* self = static_cast<GtkWebView*>(data);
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
  GtkWidget* m_fixed;
  IWebViewEvents* m_events;
  std::shared_ptr<bool> m_alive;
  bool m_failed = false;
};

}  // namespace kit

extern "C" kit::IWebView* LumoraKitMakeWebView(GtkWidget* fixed, kit::IWebViewEvents* events) {
  return new kit::GtkWebView(fixed, events);
}
