#include "publish/host_lock.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "base/error.h"
#include "os/folder_lock.h"
#include "publish/lock_holder.h"
#include "publish/site_place.h"
#include "publish/temporary_names.h"

namespace marksend {

namespace {

const std::string kStart = FolderLock::kFileName;
// More takeovers of one lock than a folder sees without a person's doing.
constexpr size_t kLongestChain = 16;

// The one name of the lock that takes over from the lock at name holding
// text: ".htmarksend.lock." and 16 hex digits of a hash of both.
std::string Successor(const std::string& name, const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : name + '\n' + text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return kStart + "." + hex;
}

bool IsSuccessorName(const std::string& name) {
  return name.size() == kStart.size() + 17 && name.starts_with(kStart + ".") &&
         name.find_first_not_of("0123456789abcdef", kStart.size() + 1) == std::string::npos;
}

}  // namespace

HostLock::HostLock(Host& host, const HostLogin& login) : host_(host), login_(login) {}

HostLock::~HostLock() { Release(); }

void HostLock::Take() {
  if (held_) return;
  text_ = NewLockHolderText();
  try {
    for (int attempt = 0; attempt < 4 && chain_.empty(); ++attempt) {
      if (host_.MakeLock(kStart, text_)) {
        chain_ = {kStart};
        break;
      }
      std::vector<Link> chain = Walk();
      if (chain.empty()) continue;  // let go meanwhile
      if (!Stale(chain.back())) Busy();
      const std::string next = Successor(chain.back().name, chain.back().held.text);
      if (!host_.MakeLock(next, text_)) continue;  // another took it over first
      chain = Walk();
      if (Mine(chain, next)) {
        for (const Link& link : chain) chain_.push_back(link.name);
      } else {
        host_.RemoveLock(next);  // its chain ended before it, or went on without it
      }
    }
    if (chain_.empty()) Busy();
  } catch (...) {
    LockLetGo(text_);
    throw;
  }
  held_ = true;
  written_ = std::chrono::steady_clock::now();
  RemoveLeftovers();
}

std::vector<HostLock::Link> HostLock::Walk() {
  std::vector<Link> chain;
  std::string name = kStart;
  while (const std::optional<Host::Held> held = host_.ReadLock(name)) {
    if (chain.size() == kLongestChain)
      throw Error("The lock " + login_.Describe(kStart) + " was taken over " + std::to_string(kLongestChain) +
                  " times and never let go, which no publish does by itself. When no publish is under way, "
                  "remove the files and folders whose names start with " +
                  kStart + " there, then try again.");
    chain.push_back({name, *held});
    name = Successor(name, held->text);
  }
  return chain;
}

bool HostLock::Mine(const std::vector<Link>& chain, const std::string& name) const {
  return !chain.empty() && chain.back().name == name && chain.back().held.text == text_;
}

bool HostLock::Stale(const Link& link) {
  Host::Held held = link.held;
  if (LockHolderEnded(held.text)) return true;
  if (!held.written) {
    // An earlier version's folder lock whose holder's file is not written
    // yet, or never was.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::optional<Host::Held> again = host_.ReadLock(link.name);
    if (!again || !again->written || LockHolderEnded(again->text)) return true;
    held = *again;
  }
  // How old the lock is by the host's own clock: the time of a file made now.
  const std::optional<std::int64_t> now = host_.HostTime(NewTemporaryName("lock"));
  return now && *now >= *held.written + std::chrono::seconds(kHostLockStale).count();
}

void HostLock::RemoveLeftovers() {
  for (const std::string& name : host_.ListNames()) {
    const bool otherLink =
        IsSuccessorName(name) && std::find(chain_.begin(), chain_.end(), name) == chain_.end();
    if (otherLink || IsTemporaryNameOf(name, "lock")) host_.RemoveLock(name);
  }
}

void HostLock::Busy() const {
  throw HostFailure(HostFault::Busy, "Another publish is writing into " + login_.Describe() +
                                         "; no file was changed. Try again when it has finished.");
}

bool HostLock::Due() const { return held_ && std::chrono::steady_clock::now() - written_ >= kRewriteEvery; }

void HostLock::KeepFresh() {
  if (!Due()) return;
  if (!Mine(Walk(), chain_.back()))
    throw HostFailure(HostFault::Busy,
                      "Another publish took over " + login_.Describe() +
                          " while this one stood still for over " + std::to_string(kHostLockStale.count()) +
                          " minutes, so this one stops here. Publish again once that one has finished.");
  host_.RewriteLock(chain_.back(), text_);
  written_ = std::chrono::steady_clock::now();
}

void HostLock::Release() {
  if (!held_) return;
  held_ = false;
  // The start first: from then on the other links name nothing.
  for (const std::string& name : chain_) host_.RemoveLock(name);
  chain_.clear();
  LockLetGo(text_);
}

}  // namespace marksend
