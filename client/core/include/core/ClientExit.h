// The client's exit commands end the process here. Leaving through exit()
// would run the static destructors, which join the update-check thread and the
// statistics library's sender, and either may sit in a network request for
// half a minute.
#pragma once

namespace lumora {

// How long the statistics library may take to send what it holds.
constexpr int kExitSendLimitMs = 1000;

// Hands the records the statistics library still holds to its sender and
// waits for them at most sendLimitMs, flushes the standard streams, then ends
// the process with exitCode at once, without joining threads that may block.
// Reports the caller wants sent (exit usage, stop event) are queued first.
[[noreturn]] void ExitClientNow(int exitCode, int sendLimitMs = kExitSendLimitMs);

}  // namespace lumora
