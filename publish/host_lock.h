// One publish at a time in a web host's folder. A host keeps no lock for a
// process the way a local folder does (the system drops those when their
// process ends), so the lock is a name in the folder that its holder makes
// exclusively, whole with the text that names its holder (lock_holder.h),
// and writes anew as it works. A lock whose holder was a process of this
// machine that has ended, or that nobody wrote for kHostLockStale by the
// host's own clock, is taken over, safely against a second taker: the
// taker makes, exclusively, the one name that follows from the stale lock's
// name and text, so of two takers of one lock only one succeeds, and the
// holder is the last of the chain that starts at the lock's name. Nothing
// another publish may hold is ever moved or removed. Letting go removes the
// chain from its start; what a killed taker left is removed by the next
// holder.
// Thread rule: one thread owns an object.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "publish/host_login.h"

namespace marksend {

class HostLock {
 public:
  // What the lock needs of a host: the few operations on a lock's name. How
  // a host makes a name exclusively (a file renamed into place where the
  // rename replaces nothing, a folder) is its own; a lock of either kind, a
  // file or a folder holding kHolderName, is read and removed by both.
  class Host {
   public:
    // What lies at a lock's name: its holder's text and, by the host's clock,
    // when it was last written (none when the host shows no time: a folder
    // lock of an earlier version while it was being made).
    struct Held {
      std::string text;
      std::optional<std::int64_t> written;
    };
    virtual ~Host() = default;
    // Makes the lock at name holding text, whole from the moment it is there:
    // false, having made nothing, when something of that name is there.
    // Throws Error when it cannot be made.
    virtual bool MakeLock(const std::string& name, const std::string& text) = 0;
    // What lies at name; nullopt when nothing does.
    virtual std::optional<Held> ReadLock(const std::string& name) = 0;
    // Writes the lock's text anew, which makes its time the host's now.
    virtual void RewriteLock(const std::string& name, const std::string& text) = 0;
    // Removes the lock at name, of either kind, if it can; never throws.
    virtual void RemoveLock(const std::string& name) = 0;
    // The host's clock now: the time of a file made now under the name probe
    // (removed again); none when the host shows none.
    virtual std::optional<std::int64_t> HostTime(const std::string& probe) = 0;
    // The names in the folder, folders included.
    virtual std::vector<std::string> ListNames() = 0;
  };

  // A lock folder's file that names its holder.
  static constexpr const char* kHolderName = "holder";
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
  // Writes the lock anew when that is due, having checked that it is still
  // this object's: throws HostFailure (Busy) when another publish took it
  // over (this one having stood still for longer than kHostLockStale).
  void KeepFresh();
  // Removes the lock if this object holds it; never throws.
  void Release();

 private:
  struct Link {
    std::string name;
    Host::Held held;
  };
  // The chain from the lock's name to its holder; empty when no lock is there.
  std::vector<Link> Walk();
  // Whether the chain ends at the lock of this object, named name.
  bool Mine(const std::vector<Link>& chain, const std::string& name) const;
  // Whether the link is a lock from a publish that is over.
  bool Stale(const Link& link);
  // Removes what earlier takers left: links of no chain, their temporary names.
  void RemoveLeftovers();
  [[noreturn]] void Busy() const;

  Host& host_;
  const HostLogin& login_;
  bool held_ = false;
  std::string text_;
  std::vector<std::string> chain_;  // the names of the held chain, this object's last
  std::chrono::steady_clock::time_point written_;
};

}  // namespace marksend
