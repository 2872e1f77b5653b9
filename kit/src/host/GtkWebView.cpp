// The web view of the GTK host, in two halves. The loader (built into
// liblumora_kit) loads the WebKit half, a module of its own beside the
// library (liblumora_kit_web.so, built with LUMORA_KIT_WEB_MODULE), with the
// first web view, so that windows without a web page do not carry WebKit in
// memory. The view is a WebKitGTK view placed in the window's fixed
// container at the control's rectangle. Page events reach the control from
// an idle callback, so a handler may close the window safely.
#ifndef LUMORA_KIT_WEB_MODULE

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "kit/core/Log.h"
#include "kit/host/GtkHost.h"
#include "kit/native/Backend.h"

namespace kit {

std::unique_ptr<IWebView> MakeGtkWebView(GtkWidget* fixed, IWebViewEvents* events) {
  // WebKit lives in a module of its own beside this library, loaded on first use.
  using Factory = IWebView* (*)(GtkWidget*, IWebViewEvents*);
  static Factory factory = []() -> Factory {
    Dl_info self{};
    std::string dir = ".";
    if (dladdr(reinterpret_cast<void*>(&MakeGtkBackend), &self) && self.dli_fname) {
      dir = self.dli_fname;
      dir = dir.substr(0, dir.rfind('/'));
    }
    void* module = dlopen((dir + "/liblumora_kit_web.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      KitLog("web view module not available: %s", dlerror());
      return nullptr;
    }
    return reinterpret_cast<Factory>(dlsym(module, "LumoraKitMakeWebView"));
  }();
  return std::unique_ptr<IWebView>(factory ? factory(fixed, events) : nullptr);
}

}  // namespace kit

#else  // LUMORA_KIT_WEB_MODULE

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "kit/native/Backend.h"
#include "platform/encoding.h"
#include "platform/net_address.h"

namespace kit {

using platform::Utf8ToWide;
using platform::WideToUtf8;

namespace {

// Sub-resources of outside content (pictures, scripts, frames, fetch and
// XHR) to this machine and its local networks are blocked, except the
// origin the product itself opened. WebKit's content rules know no
// alternatives, hence one rule per address range.
const char* const kLocalAddressPatterns[] = {
    "^[a-z]+://127\\\\.",
    "^[a-z]+://10\\\\.",
    "^[a-z]+://192\\\\.168\\\\.",
    "^[a-z]+://172\\\\.1[6-9]\\\\.",
    "^[a-z]+://172\\\\.2[0-9]\\\\.",
    "^[a-z]+://172\\\\.3[01]\\\\.",
    "^[a-z]+://169\\\\.254\\\\.",
    "^[a-z]+://0\\\\.",
    "^[a-z]+://100\\\\.6[4-9]\\\\.",
    "^[a-z]+://100\\\\.[7-9][0-9]\\\\.",
    "^[a-z]+://100\\\\.1[01][0-9]\\\\.",
    "^[a-z]+://100\\\\.12[0-7]\\\\.",
    "^[a-z]+://localhost[:/]",
    "^[a-z]+://localhost$",
    "\\\\.localhost[:/]",
    "^[a-z]+://\\\\[::1\\\\]",
    "^[a-z]+://\\\\[::\\\\]",
    "^[a-z]+://\\\\[f[cd]",
    "^[a-z]+://\\\\[fe[89ab]",
    "^[a-z]+://\\\\[::ffff:",
};

// The content rules (JSON) for a page the product opened at `origin`.
std::string LocalAddressRules(const std::string& origin) {
  std::string json = "[";
  for (const char* pattern : kLocalAddressPatterns)
    json += std::string("{\"trigger\":{\"url-filter\":\"") + pattern + "\"},\"action\":{\"type\":\"block\"}},";
  std::string escaped;
  for (char c : origin) {
    if (c == '.' || c == '[' || c == ']') escaped += "\\\\";
    escaped += c;
  }
  json += "{\"trigger\":{\"url-filter\":\"^" + escaped + "/\"},\"action\":{\"type\":\"ignore-previous-rules\"}}]";
  return json;
}

}  // namespace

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
      // Downloads are refused; the rules on local addresses live in its content manager.
      g_signal_connect(m_context, "download-started", G_CALLBACK(OnDownload), nullptr);
      m_content = webkit_user_content_manager_new();
      m_view = GTK_WIDGET(
          g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "user-content-manager", m_content, nullptr));
      WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(m_view));
      // Plugins are gone from WebKitGTK altogether; the rest is switched off here.
      webkit_settings_set_enable_developer_extras(settings, FALSE);
      webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
      webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
      webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
      webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
      webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
      g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(OnProcessGone), this);
      g_signal_connect(m_view, "permission-request", G_CALLBACK(OnPermission), nullptr);
      g_signal_connect(m_view, "load-failed-with-tls-errors", G_CALLBACK(OnTlsErrors), this);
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
    if (m_content) g_object_unref(m_content);
    if (m_store) g_object_unref(m_store);
    if (m_context) {
      g_signal_handlers_disconnect_by_func(m_context, reinterpret_cast<gpointer>(OnDownload), nullptr);
      g_object_unref(m_context);
    }
  }

  void Navigate(const std::wstring& url) override {
    m_failed = false;
    m_tlsRetried = false;
    const std::string u = WideToUtf8(url);
    WhenRulesReady(u, [this, u] { webkit_web_view_load_uri(WEBKIT_WEB_VIEW(m_view), u.c_str()); });
  }

  void LoadHtml(const std::wstring& html, const std::wstring& baseUrl) override {
    m_failed = false;
    const std::string page = WideToUtf8(html), base = WideToUtf8(baseUrl);
    WhenRulesReady(
        base, [this, page, base] { webkit_web_view_load_html(WEBKIT_WEB_VIEW(m_view), page.c_str(), base.c_str()); });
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

  // Outside content stays on http and https and off this machine and its
  // local networks, except the origin the product opened itself.
  bool AllowedForUntrusted(const char* uri) const {
    if (!uri) return false;
    const std::string u(uri);
    if (u == "about:blank") return true;
    if (u.rfind("http://", 0) != 0 && u.rfind("https://", 0) != 0) return false;
    return !platform::IsLocalNetworkHost(platform::UrlHost(u)) || platform::UrlOrigin(u) == m_origin;
  }

  // Runs `load` for a page of `url`'s origin once the content rules for that
  // origin are in place (at once for trusted content). Until then nothing
  // loads; rules that cannot be made load nothing at all.
  void WhenRulesReady(const std::string& url, std::function<void()> load) {
    if (!m_untrusted) {
      load();
      return;
    }
    const std::string origin = platform::UrlOrigin(url);
    m_pending = std::move(load);
    if (m_rulesReady && origin == m_origin) {
      auto run = std::move(m_pending);
      m_pending = nullptr;
      run();
      return;
    }
    m_rulesReady = false;
    m_origin = origin;
    if (!m_store) {
      const std::string folder = std::string(g_get_user_cache_dir()) + "/lumora/web-rules";
      g_mkdir_with_parents(folder.c_str(), 0700);
      m_store = webkit_user_content_filter_store_new(folder.c_str());
    }
    const std::string rules = LocalAddressRules(origin);
    GBytes* bytes = g_bytes_new(rules.data(), rules.size());
    struct Call {
      std::weak_ptr<bool> alive;
      GtkWebView* self;
      std::string origin;
    };
    webkit_user_content_filter_store_save(
        m_store, "local-addresses", bytes, nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Call> call(static_cast<Call*>(data));
          GError* error = nullptr;
          WebKitUserContentFilter* filter =
              webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
          auto alive = call->alive.lock();
          if (alive && *alive && call->self->m_origin == call->origin) call->self->OnRules(filter, error);
          if (filter) webkit_user_content_filter_unref(filter);
          if (error) g_error_free(error);
        },
        new Call{m_alive, this, origin});
    g_bytes_unref(bytes);
  }

  void OnRules(WebKitUserContentFilter* filter, GError* error) {
    if (!filter) {
      const std::wstring url = Utf8ToWide(m_origin);
      const int code = error ? error->code : -1;
      m_pending = nullptr;
      m_failed = true;
      Later([url, code](IWebViewEvents* e) { e->OnLoadFailed(url, code); });
      return;
    }
    webkit_user_content_manager_remove_all_filters(m_content);
    webkit_user_content_manager_add_filter(m_content, filter);
    m_rulesReady = true;
    if (m_pending) {
      auto run = std::move(m_pending);
      m_pending = nullptr;
      run();
    }
  }

  static void OnDownload(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

  // WebKit checks certificates against the system store only (GnuTLS does
  // not read SSL_CERT_FILE). A certificate it refused is accepted only when
  // it verifies, for this host, against the bundle $SSL_CERT_FILE names, the
  // one the rest of the product uses; then the page loads again.
  static gboolean OnTlsErrors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                              gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    const char* bundle = std::getenv("SSL_CERT_FILE");
    const std::string host = platform::UrlHost(uri ? uri : "");
    if (!bundle || !*bundle || host.empty() || self->m_tlsRetried) return FALSE;  // the load fails
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(bundle, &error);
    if (!database) {
      g_clear_error(&error);
      return FALSE;
    }
    GSocketConnectable* identity = g_network_address_new(host.c_str(), 0);
    const GTlsCertificateFlags flags =
        g_tls_database_verify_chain(database, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity,
                                    nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
    g_clear_error(&error);
    g_object_unref(identity);
    g_object_unref(database);
    if (flags != 0) return FALSE;
    self->m_tlsRetried = true;
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate, host.c_str());
    webkit_web_view_load_uri(view, uri);
    return TRUE;
  }

  static gboolean OnPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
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
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE && self->m_untrusted) {
      // What the view cannot show would become a download: refused.
      if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self->m_untrusted) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (!self->AllowedForUntrusted(uri)) {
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
  WebKitWebContext* m_context = nullptr;            // own session of an untrusted view
  WebKitUserContentManager* m_content = nullptr;    // its content rules
  WebKitUserContentFilterStore* m_store = nullptr;  // where they are compiled
  std::string m_origin;                             // the origin the product opened
  bool m_rulesReady = false;
  bool m_tlsRetried = false;        // a certificate was accepted once for this view
  std::function<void()> m_pending;  // the load waiting for the rules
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

#endif  // LUMORA_KIT_WEB_MODULE
