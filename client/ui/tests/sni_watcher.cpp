// A desktop's notification side for X tests, on the session bus: a
// StatusNotifierWatcher (org.kde.StatusNotifierWatcher) that writes
// "registered <bus name> <object path>" for each item that registers, and a
// notification server (org.freedesktop.Notifications) that writes
// "notify <summary>|<body>" for each balloon. Runs until killed.
#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Introspection data for the watcher. Of its methods, only RegisterStatusNotifierItem does
// anything here.
const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

const char* kNotificationsXml =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "</interface></node>";

// Items in registration order, each stored as the sender followed by the path. Entries are only
// ever appended.
std::vector<std::string> g_items;
// The last notification id handed out, so ids start at 1 and rise with each Notify.
guint32 g_lastNote = 0;

// Flushes after every line so a reader on a pipe sees each line at once instead of waiting for the
// buffer to fill.
void Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Every method gets an empty reply. Only item registration is recorded, signalled and printed.
void OnWatcherCall(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                   GVariant* params, GDBusMethodInvocation* call, gpointer) {
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* path = nullptr;
    g_variant_get(params, "(&s)", &path);
    // The path is appended only when it starts with '/'. For example, sender ":1.5" with path
    // "/StatusNotifierItem" gives ":1.5/StatusNotifierItem", while a bus-name argument leaves just
    // ":1.5".
    const std::string item = std::string(sender) + (path && path[0] == '/' ? path : "");
    g_items.push_back(item);
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", item.c_str()), nullptr);
    Print(std::string("registered ") + sender + " " + (path ? path : ""));
  }
  g_dbus_method_invocation_return_value(call, nullptr);
}

// Always reports a host as registered and protocol version 0. Any other property name, meaning
// RegisteredStatusNotifierItems, gets the list of items.
GVariant* OnWatcherProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                            gpointer) {
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const std::string& item : g_items) g_variant_builder_add(&items, "s", item.c_str());
  return g_variant_builder_end(&items);
}

// In the Notify signature, children 3 and 4 are the summary and the body. The reply carries a
// fresh id.
void OnNotificationsCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant* params, GDBusMethodInvocation* call, gpointer) {
  if (g_strcmp0(method, "Notify") == 0) {
    const gchar *summary = nullptr, *body = nullptr;
    g_variant_get_child(params, 3, "&s", &summary);
    g_variant_get_child(params, 4, "&s", &body);
    Print(std::string("notify ") + (summary ? summary : "") + "|" + (body ? body : ""));
    g_dbus_method_invocation_return_value(call, g_variant_new("(u)", ++g_lastNote));
  } else if (g_strcmp0(method, "GetCapabilities") == 0) {
    // Advertises body and actions support.
    const gchar* caps[] = {"body", "actions", nullptr};
    g_dbus_method_invocation_return_value(call, g_variant_new("(^as)", caps));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(call, g_variant_new("(ssss)", "test", "lumora", "1", "1.2"));
  } else {
    // CloseNotification and anything else get an empty reply.
    g_dbus_method_invocation_return_value(call, nullptr);
  }
}

// Registers only the first interface parsed from the XML. The node info can be released right away
// because registration keeps its own reference to that interface.
void Export(GDBusConnection* bus, const char* xml, const char* path, const GDBusInterfaceVTable* table) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  g_dbus_connection_register_object(bus, path, node->interfaces[0], table, nullptr, nullptr, nullptr);
  g_dbus_node_info_unref(node);
}

}  // namespace

// Exports both objects before claiming the names, so a call that arrives as soon as a name is
// owned finds its object. It then prints a readiness line and serves until killed.
int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "sni_watcher: no session bus: %s\n", error ? error->message : "?");
    return 1;
  }
  // Method-call and property-get handlers only; no property can be set.
  static const GDBusInterfaceVTable watcher{OnWatcherCall, OnWatcherProperty, nullptr, {}};
  static const GDBusInterfaceVTable notifications{OnNotificationsCall, nullptr, nullptr, {}};
  Export(bus, kWatcherXml, "/StatusNotifierWatcher", &watcher);
  Export(bus, kNotificationsXml, "/org/freedesktop/Notifications", &notifications);
  for (const char* name : {"org.kde.StatusNotifierWatcher", "org.freedesktop.Notifications"}) {
    // Flag 4 is D-Bus DO_NOT_QUEUE, so the request fails at once instead of waiting for the
    // current owner to leave.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 result = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
    }
    // Reply 1 is PRIMARY_OWNER. Any other reply, or a failed call that leaves result at 0, ends
    // the process with status 1.
    if (result != 1) {
      std::fprintf(stderr, "sni_watcher: cannot own %s\n", name);
      return 1;
    }
  }
  // Tells the launching test that both names are owned.
  Print("watcher ready");
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
