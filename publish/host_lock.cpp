#include "publish/host_lock.h"

#include <thread>

#include "os/folder_lock.h"
#include "os/processes.h"
#include "publish/lock_holder.h"
#include "publish/site_place.h"

namespace marksend {

namespace {

// The lock's own temporary names, of the publisher's kind.
std::string LockTempName(int n) {
  return ".htmarksend-lock." + std::to_string(ProcessId()) + "." + std::to_string(n) + ".tmp";
}

}  // namespace

HostLock::HostLock(Host& host, const HostLogin& login) : host_(host), login_(login) {}

HostLock::~HostLock() { Release(); }

void HostLock::Take() {
  if (held_) return;
  const std::string name = FolderLock::kFileName;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (host_.MakeLock(name, LockHolderText())) {
      held_ = true;
      written_ = std::chrono::steady_clock::now();
      return;
    }
    const std::optional<Host::Held> held = host_.ReadLock(name);
    if (!held)
      throw Error("Cannot make the lock " + login_.Describe(name) +
                  ": the host refused; no file was changed. Check that the login may write there.");
    if (!Stale(*held)) Busy();
    // A killed publish's: moved aside (only one taker can), then removed.
    const std::string aside = LockTempName(2);
    if (host_.RenameLock(name, aside).done()) host_.RemoveLock(aside);
  }
  Busy();
}

bool HostLock::Stale(const Host::Held& held) {
  if (LockHolderEnded(held.text)) return true;
  std::optional<std::int64_t> written = held.written;
  if (!written) {
    // Made a moment ago, its holder not yet written; or left so.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::optional<Host::Held> again = host_.ReadLock(FolderLock::kFileName);
    if (!again || !again->written) return true;
    if (LockHolderEnded(again->text)) return true;
    written = again->written;
  }
  // How old the lock is by the host's own clock: the time of a file made now.
  const std::optional<std::int64_t> now = host_.HostTime(LockTempName(1));
  return now && *now >= *written + std::chrono::seconds(kHostLockStale).count();
}

void HostLock::Busy() const {
  throw HostFailure(HostFault::Busy, "Another publish is writing into " + login_.Describe() +
                                         "; no file was changed. Try again when it has finished.");
}

bool HostLock::Due() const { return held_ && std::chrono::steady_clock::now() - written_ >= kRewriteEvery; }

void HostLock::KeepFresh() {
  if (!Due()) return;
  host_.RewriteLock(FolderLock::kFileName, LockHolderText());
  written_ = std::chrono::steady_clock::now();
}

void HostLock::Release() {
  if (!held_) return;
  held_ = false;
  host_.RemoveLock(FolderLock::kFileName);
}

}  // namespace marksend
