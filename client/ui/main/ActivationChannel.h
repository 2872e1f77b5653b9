// The single-instance activation channel: the running client listens on a
// named event and a 256-byte shared block; a second start writes 1145 into
// the block and sets the event, and the first one shows its main window.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "kit/UIlib.h"
#include "platform/named_objects.h"

namespace lumora {

class ActivationChannel {
 public:
  static constexpr const char* kEventName = "_Lumora_Event_";
  static constexpr const char* kMappingName = "_DEFAULT_Lumora_OBJ_";
  static constexpr size_t kMappingSize = 256;
  // The value that asks the first instance to show its main window.
  static constexpr std::int32_t kShowMainWindow = 1145;
  // How often the listener looks at its stop flag: the bound on Close.
  static constexpr int kStopCheckMs = 200;

  // Runs on the listener thread with the target window and the value read.
  using Callback = std::function<void(HWND target, std::int32_t value)>;

  ActivationChannel() = default;
  ~ActivationChannel();
  ActivationChannel(const ActivationChannel&) = delete;
  ActivationChannel& operator=(const ActivationChannel&) = delete;

  // First instance: creates the block and the event and starts the listener.
  bool CreateListener(HWND target, Callback callback);
  // Second instance: asks the running one to show itself.
  static bool NotifyRunningInstance();
  // Stops the listener (within kStopCheckMs, whatever other processes do with
  // the shared names), joins it and frees the event and the block.
  void Close();
  bool Listening() const { return m_thread.joinable(); }

 private:
  void Listen();

  HWND m_target = nullptr;
  Callback m_callback;
  std::unique_ptr<platform::NamedEvent> m_event;
  std::unique_ptr<platform::SharedMapping> m_mapping;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace lumora
