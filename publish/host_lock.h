// One publish at a time in a web host's folder. A host keeps no lock for a
// process the way a local folder does (the system drops those when their
// process ends), so the lock is a name in the folder that its holder makes
// exclusively and that names its holder (this machine and process, see
// lock_holder.h). The holder writes it anew as it works; one whose holder was
// a process of this machine that has ended, or that nobody wrote for
// kHostLockStale by the host's own clock, is taken over.
// Thread rule: one thread owns an object.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/file_outcome.h"
#include "publish/host_login.h"

namespace marksend {

class HostLock {
 public:
  // What the lock needs of a host: the few operations on a lock's name. How
  // a host makes a name exclusively (a file created exclusively, a folder) is
  // its own; a lock of either kind is read, written and removed by both.
  class Host {
   public:
    // What lies at a lock's name: its holder's text and, by the host's clock,
    // when it was last written (none when the host shows no time: a lock
    // being made).
    struct Held {
      std::string text;
      std::optional<std::int64_t> written;
    };
    virtual ~Host() = default;
    // Makes the lock at name holding text; false, having made nothing, when
    // something of that name is there. Throws Error when it cannot be made.
    virtual bool MakeLock(const std::string& name, const std::string& text) = 0;
    // What lies at name; nullopt when nothing does.
    virtual std::optional<Held> ReadLock(const std::string& name) = 0;
    // Writes the lock's text anew, which makes its time the host's now.
    virtual void RewriteLock(const std::string& name, const std::string& text) = 0;
    // Removes the lock at name, of either kind, if it can.
    virtual void RemoveLock(const std::string& name) = 0;
    virtual FileOutcome RenameLock(const std::string& from, const std::string& to) = 0;
    // The host's clock now: the time of a file made now under the name probe
    // (removed again); none when the host shows none.
    virtual std::optional<std::int64_t> HostTime(const std::string& probe) = 0;
  };

  // How often the holder writes the lock anew while it works.
  static constexpr std::chrono::seconds kRewriteEvery{30};

  // A lock on the folder of login at host, which must outlive the object.
  HostLock(Host& host, const HostLogin& login);
  // Lets the lock go.
  ~HostLock();
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;

  // Takes the lock, or throws HostFailure (Busy) when another publish holds
  // it, Error when it cannot be made.
  void Take();
  bool held() const { return held_; }
  // Whether the holder should write the lock anew now.
  bool Due() const;
  // Writes the lock anew when that is due.
  void KeepFresh();
  // Removes the lock if this object holds it.
  void Release();

 private:
  // Whether the lock held lies there from a publish that is over.
  bool Stale(const Host::Held& held);
  [[noreturn]] void Busy() const;

  Host& host_;
  const HostLogin& login_;
  bool held_ = false;
  std::chrono::steady_clock::time_point written_;
};

}  // namespace marksend
