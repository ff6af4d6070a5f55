// Where a site's files are published: the operations the site publisher
// needs of one folder, by plain file name in it (no separators). The local
// folder implements them (LocalFolder), and so does a web host reached over
// the network; the publisher's logic (order, temporary names, journal, undo,
// leftovers) is the same over either. Thread rule: one thread owns an object.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/file_outcome.h"
#include "formats/text_file_writer.h"
#include "os/files.h"

namespace marksend {

// What kind of trouble a web host made, so that a window can say in its own
// words what happened and what to do; the message tells it in full.
enum class HostFault { Other, Unreachable, KeyNotPinned, KeyMismatch, LoginRefused, Busy, DiskFull };

// A publish that failed for a reason of the host's. shownKey: the key the
// host showed, with the two key faults.
class HostFailure : public Error {
 public:
  HostFailure(HostFault fault, const std::string& message, std::string shownKey = {})
      : Error(message), fault_(fault), shownKey_(std::move(shownKey)) {}
  HostFault fault() const { return fault_; }
  const std::string& shownKey() const { return shownKey_; }

 private:
  HostFault fault_;
  std::string shownKey_;
};

// A web host that cannot be reached, or refuses its key or the login: no
// file of it was read or changed.
class HostUnavailable : public HostFailure {
 public:
  explicit HostUnavailable(const std::string& message, HostFault fault = HostFault::Unreachable,
                           std::string shownKey = {})
      : HostFailure(fault, message, std::move(shownKey)) {}
};

// The connection to a web host was lost, or stalled past its limit, part of
// the way through: what the last request did on the host is not known, and
// nothing more is asked of the host over that connection.
class ConnectionLost : public HostFailure {
 public:
  explicit ConnectionLost(const std::string& message) : HostFailure(HostFault::Unreachable, message) {}
  // The connection to the host at address was lost, for why.
  static ConnectionLost Of(const std::string& address, const std::string& why) {
    return ConnectionLost("The connection to the web host " + address + " was lost: " + why + ".");
  }
  // Nothing came from the host at address or went to it for limit.
  static ConnectionLost Stalled(const std::string& address, std::chrono::seconds limit) {
    return ConnectionLost("The connection to the web host " + address +
                          " was given up: nothing came from the host "
                          "or went to it for " +
                          std::to_string(limit.count()) + " seconds.");
  }
};

// A web host's operations throw ConnectionLost once its connection is gone;
// Remove, Sync and the destructor never throw.
class SitePlace {
 public:
  // Who may read a new file: as the file it replaces (its owner, group and
  // mode where the place keeps them; 0644 for a new name), or the owner only.
  enum class Access { AsReplaced, OwnerOnly };

  virtual ~SitePlace() = default;

  // The file as messages name it (a path, or a file on a host).
  virtual std::string Describe(const std::string& name) const = 0;
  // The place itself, as messages name it.
  virtual std::string DescribePlace() const = 0;

  // One publisher at a time: takes the place's lock for the object's life,
  // or throws Error (another publisher holds it; the place is missing or
  // read-only). A lock whose holder was killed does not block.
  virtual void Lock() = 0;

  // The names of the files and links in the place; folders are left out.
  virtual std::vector<std::string> ListFiles() = 0;
  // Whether anything of that name is there (a link counts, not followed).
  // Throws Error when the place cannot tell.
  virtual bool Exists(const std::string& name) = 0;
  // What the place keeps of the file: size, modification time and file
  // number (0 where the place shows none), as its web server's PHP reads
  // them. Throws Error naming the file when it cannot be examined.
  virtual FileStatus Status(const std::string& name) = 0;
  // The bytes of a regular file of at most limit bytes; nullopt when nothing
  // of that name is there. Throws Error naming the file and saying what to
  // do when it is a link, not a regular file, larger or unreadable; purpose
  // says why it was read.
  virtual std::optional<std::string> ReadSmallFile(const std::string& name, std::size_t limit,
                                                   const std::string& purpose) = 0;
  // Creates temp, which must not exist yet, holding the lines, for the file
  // name (whose access it takes over when asked to). Returns false, having
  // created nothing, when temp exists. Throws Error naming name; a partly
  // written temp is removed.
  virtual bool WriteNew(const std::string& temp, const std::string& name,
                        const std::vector<std::string>& lines, ByteOrderMark mark, Access access) = 0;
  // As WriteNew, with the bytes of the local file source.
  virtual bool WriteNewCopy(const std::string& temp, const std::string& name,
                            const std::filesystem::path& source, Access access) = 0;
  // A second name for the file that stays when the file is replaced: a hard
  // link. Where the place has none, a Copy.
  virtual FileOutcome Link(const std::string& name, const std::string& second) = 0;
  // A copy of the file (a link copied as a link) with its access.
  virtual FileOutcome Copy(const std::string& name, const std::string& copy) = 0;
  // Renames from over to in one step: a reader sees the old file or the new
  // one, never neither. from is left in place when it cannot.
  virtual FileOutcome Rename(const std::string& from, const std::string& to) = 0;
  // Removes the file if it is there; a failure shows in Exists.
  virtual void Remove(const std::string& name) = 0;
  // Makes the renames so far durable; never fails.
  virtual void Sync() = 0;
};

}  // namespace marksend
