// What a web host's lock says about its holder, for a host whose locks the
// system does not drop when their process ends: this machine's name, the
// process's number and a number of the lock's own. A publish of this machine
// then knows a lock that a killed process left, and one that this very
// process left when its connection died (it no longer holds it).
// Thread rule: any thread.
#pragma once

#include <chrono>
#include <string>

namespace marksend {

// How long a host's lock that nobody rewrote stands before another publish
// may take it over (its holder rewrites it far more often while it works).
inline constexpr std::chrono::minutes kHostLockStale{10};

// The text of a new lock held by this process, until LockLetGo(text).
std::string NewLockHolderText();
// This process no longer holds the lock of text (whether or not it could
// remove it from the host).
void LockLetGo(const std::string& text);
// Whether text names a process of this machine that has ended, or this
// process, which no longer holds that lock.
bool LockHolderEnded(const std::string& text);

}  // namespace marksend
