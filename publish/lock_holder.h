// What a web host's lock says about its holder, for a host whose locks the
// system does not drop when their process ends: this machine's name and the
// process's number, so that a publish of this machine knows a lock that a
// killed one left. Thread rule: any thread.
#pragma once

#include <chrono>
#include <string>

namespace marksend {

// How long a host's lock that nobody rewrote stands before another publish
// may take it over (its holder rewrites it far more often while it works).
inline constexpr std::chrono::minutes kHostLockStale{10};

// The text a lock of this process holds.
std::string LockHolderText();
// Whether text names a process of this machine that has ended.
bool LockHolderEnded(const std::string& text);

}  // namespace marksend
