#include "main/ActivationChannel.h"

#include <cstring>
#include <system_error>

#include "platform/debug.h"
#include "platform/named_objects.h"

namespace lumora {

ActivationChannel::~ActivationChannel() { Close(); }

bool ActivationChannel::CreateListener(HWND target, Callback callback) {
  if (m_thread.joinable()) return true;
  // The block first: a second start that finds the event can always write its value.
  m_mapping = platform::SharedMapping::Create(kMappingName, kMappingSize);
  if (!m_mapping) {
    platform::DebugOutput("Lumora:activation mapping cannot be created");
    return false;
  }
  m_event = platform::NamedEvent::Create(kEventName, /*manualReset=*/true, /*initialState=*/false);
  if (!m_event) {
    platform::DebugOutput("Lumora:activation event cannot be created");
    m_mapping.reset();
    return false;
  }
  m_event->Reset();  // a signal left from before this run asks for nothing
  m_target = target;
  m_callback = std::move(callback);
  m_stop = false;
  try {
    m_thread = std::thread(&ActivationChannel::Listen, this);
  } catch (const std::system_error&) {
    m_event.reset();
    m_mapping.reset();
    return false;
  }
  return true;
}

void ActivationChannel::Listen() {
  // The event is shared with every process of the session, so the stop flag is
  // what ends this thread: each wait is bounded and the flag is looked at after it.
  while (!m_stop) {
    if (!m_event->Wait(kStopCheckMs)) continue;
    if (m_stop) break;
    m_event->Reset();
    std::int32_t value = 0;
    if (m_mapping && m_mapping->Data()) std::memcpy(&value, m_mapping->Data(), sizeof value);
    if (m_callback) m_callback(m_target, value);
  }
}

bool ActivationChannel::NotifyRunningInstance() {
  auto event = platform::NamedEvent::Open(kEventName);
  if (!event) return false;
  auto mapping = platform::SharedMapping::Open(kMappingName, kMappingSize);
  if (!mapping || !mapping->Data()) return false;
  const std::int32_t value = kShowMainWindow;
  std::memcpy(mapping->Data(), &value, sizeof value);
  return event->Set();
}

void ActivationChannel::Close() {
  if (m_thread.joinable()) {
    // Not through the shared event: another process of the session could take
    // the signal, and the running instance would be asked to show itself.
    m_stop = true;
    m_thread.join();
  }
  m_event.reset();
  m_mapping.reset();
  m_callback = nullptr;
  m_target = nullptr;
}

}  // namespace lumora
