// The wallpaper backends against the desktops' real stores: dconf (GNOME,
// Cinnamon, MATE) and xfconfd (XFCE), read back from outside with gsettings
// and xfconf-query, and against a stand-in for plasmashell on the session
// bus. Runs inside a session bus of its own (desktop_stores_test.sh).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Pictures.h"
#include "TestEnv.h"
#include "core/wallpaper/Wallpaper.h"

using namespace lumora::testing;
using lumora::wallpaper::Backend;

namespace {

// Output of a program, trimmed; "<failed>" when it does not end with 0.
std::string Output(const std::vector<std::string>& argv) {
  std::string out;
  // Only trailing newlines and spaces are cut, so the single quotes that gsettings prints around
  // strings stay in the result.
  if (!lumora::wallpaper::RunProgram(argv, &out)) return "<failed>";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The picture path contains a space, so every backend has to cope with spaces in file names.
class DesktopStores : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stores' programs need the session bus, so the test stops here without it.
    ASSERT_TRUE(std::getenv("DBUS_SESSION_BUS_ADDRESS")) << "runs inside dbus-run-session";
    picture_ = dir_ + "/my picture.png";
    ASSERT_TRUE(WriteQuadrantPicture(picture_, 64, 40));
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Not a TempHome: the stores' programs must keep the session's XDG folders.
  std::string dir_ = MakeTempDir("stores");
  std::string picture_;
};

}  // namespace

// g_filename_to_uri escapes the space in the path. GNOME and Cinnamon are expected to store that
// URI, while MATE stores the plain path. GNOME is checked twice, once for its light key and once
// for its dark key.
TEST_F(DesktopStores, GSettingsDesktopsGetThePictureAndZoom) {
  gchar* uri = g_filename_to_uri(picture_.c_str(), nullptr, nullptr);
  const std::string fileUri = uri;
  g_free(uri);
  struct Case {
    Backend backend;
    const char* schema;
    const char* pictureKey;
    std::string expected;
  } cases[] = {
      {Backend::Gnome, "org.gnome.desktop.background", "picture-uri", fileUri},
      {Backend::Gnome, "org.gnome.desktop.background", "picture-uri-dark", fileUri},
      {Backend::Cinnamon, "org.cinnamon.desktop.background", "picture-uri", fileUri},
      {Backend::Mate, "org.mate.background", "picture-filename", picture_},
  };
  for (const auto& c : cases) {
    // What a user chose before: the set must change it.
    ASSERT_EQ(Output({"gsettings", "set", c.schema, "picture-options", "stretched"}), "") << c.schema;
    ASSERT_TRUE(lumora::wallpaper::SetWallpaper(picture_, c.backend)) << c.schema;
    EXPECT_EQ(Output({"gsettings", "get", c.schema, c.pictureKey}), "'" + c.expected + "'") << c.schema;
    EXPECT_EQ(Output({"gsettings", "get", c.schema, "picture-options"}), "'zoom'") << c.schema;
  }
}

// On an empty store the backend writes monitor0/workspace0 only. Once two monitors each hold a
// picture for a different workspace, both monitors must get workspace0 and workspace1. The backend
// is therefore expected to cover every workspace index seen on any monitor, not just the one each
// monitor already had.
TEST_F(DesktopStores, XfceEveryMonitorAndWorkspaceGetsThePictureZoomed) {
  const std::string base = "/backdrop/screen0/";
  auto get = [&](const std::string& property) {
    return Output({"xfconf-query", "-c", "xfce4-desktop", "-p", base + property});
  };
  // A fresh desktop has no properties yet: the first monitor's first workspace.
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(picture_, Backend::Xfce));
  EXPECT_EQ(get("monitor0/workspace0/last-image"), picture_);
  EXPECT_EQ(get("monitor0/workspace0/image-style"), "5");

  // Two monitors xfdesktop knows, each with a picture of one workspace so far.
  for (const char* property : {"monitorHDMI-1/workspace0/last-image", "monitorDP-2/workspace1/last-image"})
    ASSERT_EQ(Output({"xfconf-query", "-c", "xfce4-desktop", "-p", base + property, "-n", "-t", "string", "-s",
                      "/usr/share/old.png"}),
              "");
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(picture_, Backend::Xfce));
  for (const char* monitor : {"monitorHDMI-1", "monitorDP-2"}) {
    for (const char* workspace : {"workspace0", "workspace1"}) {
      const std::string where = std::string(monitor) + "/" + workspace;
      EXPECT_EQ(get(where + "/last-image"), picture_) << where;
      EXPECT_EQ(get(where + "/image-style"), "5") << where;
    }
  }
}

namespace {

// org.kde.plasmashell on the session bus, answering evaluateScript on a thread
// of its own: it keeps each script and answers with an error when told to.
class PlasmaShellStandIn {
 public:
  // The constructor blocks until Run has set state_, so Owned() gives a settled answer as soon as
  // construction returns.
  explicit PlasmaShellStandIn(bool fail) : fail_(fail) {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return state_ != 0; });
  }
  // The quit is posted into the thread's own context, because the loop runs there. join then waits
  // for Run to release the name and free its objects.
  ~PlasmaShellStandIn() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }
  // 1 means the name was obtained as primary owner, and 2 covers every other outcome.
  bool Owned() const { return state_ == 1; }
  std::vector<std::string> Scripts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return scripts_;
  }

 private:
  // Only evaluateScript arguments are recorded, under mutex_ because Scripts() reads them from the
  // test thread. Every call gets a reply, and that reply is a D-Bus error when fail_ is set.
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                     GDBusMethodInvocation* call, gpointer self) {
    auto* me = static_cast<PlasmaShellStandIn*>(self);
    if (g_strcmp0(method, "evaluateScript") == 0) {
      const gchar* script = nullptr;
      // "&s" borrows the string stored inside params, so it is copied into scripts_ before the
      // handler returns.
      g_variant_get(params, "(&s)", &script);
      std::lock_guard<std::mutex> lock(me->mutex_);
      me->scripts_.push_back(script ? script : "");
    }
    if (me->fail_) g_dbus_method_invocation_return_dbus_error(call, "org.kde.PlasmaShell.Error", "TypeError: desktops");
    else g_dbus_method_invocation_return_value(call, g_variant_new("(s)", ""));
  }

  void Run() {
    context_ = g_main_context_new();
    // Making the new context the thread default before the bus is used means the registered
    // object's calls are dispatched on this thread's loop, not on the main context.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.kde.PlasmaShell'><method name='evaluateScript'>"
        "<arg type='s' direction='in'/><arg type='s' direction='out'/></method></interface></node>",
        nullptr);
    // Only method calls are handled; there are no property get or set hooks.
    static const GDBusInterfaceVTable vtable = {&PlasmaShellStandIn::OnCall, nullptr, nullptr, {}};
    guint object = bus ? g_dbus_connection_register_object(bus, "/PlasmaShell", node->interfaces[0], &vtable, this,
                                                           nullptr, nullptr)
                       : 0;
    GVariant* reply =
        bus ? g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "RequestName", g_variant_new("(su)", "org.kde.plasmashell", 4u), nullptr,
                                          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)
            : nullptr;
    guint32 answer = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &answer);
      g_variant_unref(reply);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // state_ is written under the mutex the constructor waits on, so the notification cannot
      // slip in between its check and its wait.
      state_ = object && answer == 1 ? 1 : 2;  // 1: primary owner
    }
    ready_.notify_all();
    // Blocks here, serving calls, until the destructor quits the loop.
    g_main_loop_run(loop_);
    if (bus) {
      // Releasing the name explicitly leaves it unowned afterwards.
      // KdeWithoutAnAnsweringShellIsARefusal relies on this once its inner scope ends.
      GVariant* released = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
          g_variant_new("(s)", "org.kde.plasmashell"), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (released) g_variant_unref(released);
      if (object) g_dbus_connection_unregister_object(bus, object);
      g_object_unref(bus);
    }
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  const bool fail_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  // 0 until Run finishes its setup, then 1 or 2. It is atomic so Owned() can read it without the
  // lock.
  std::atomic<int> state_{0};
  std::vector<std::string> scripts_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
};

}  // namespace

// Exactly one evaluateScript call is expected. Its script must contain the picture as a
// double-quoted file URI, go through desktops(), and set FillMode to 2.
TEST_F(DesktopStores, KdeScriptSetsEveryContainmentScaledAndCropped) {
  PlasmaShellStandIn shell(false);
  ASSERT_TRUE(shell.Owned());
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(picture_, Backend::Kde));
  const std::vector<std::string> scripts = shell.Scripts();
  ASSERT_EQ(scripts.size(), 1u);
  gchar* uri = g_filename_to_uri(picture_.c_str(), nullptr, nullptr);
  EXPECT_NE(scripts[0].find(std::string("\"") + uri + "\""), std::string::npos) << scripts[0];
  g_free(uri);
  EXPECT_NE(scripts[0].find("desktops()"), std::string::npos);
  EXPECT_NE(scripts[0].find("writeConfig(\"FillMode\", 2)"), std::string::npos) << scripts[0];
}

// A shell that answers with an error still receives the script, but SetWallpaper returns false.
// After the inner scope releases the name, a call with no owner fails as well.
TEST_F(DesktopStores, KdeWithoutAnAnsweringShellIsARefusal) {
  {
    PlasmaShellStandIn failing(true);
    ASSERT_TRUE(failing.Owned());
    EXPECT_FALSE(lumora::wallpaper::SetWallpaper(picture_, Backend::Kde));
    EXPECT_EQ(failing.Scripts().size(), 1u);
  }
  // Nobody owns the name now.
  EXPECT_FALSE(lumora::wallpaper::SetWallpaper(picture_, Backend::Kde));
}
