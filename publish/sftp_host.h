// A web host reached over SFTP (libssh) as the place a site is published to.
// The constructor connects: the server's host key is checked against the
// pinned SHA-256 fingerprint before any password or key is offered, then one
// compressed SSH connection and SFTP session serve every operation. A file
// is replaced in one step with OpenSSH's posix-rename extension (a plain SFTP
// rename refuses an existing name there); a second name is its hardlink
// extension, else a copy made on the host. The lock (HostLock) is a file
// written whole under a temporary name and renamed into place with a plain
// SFTP rename, which replaces nothing on OpenSSH. A connection over which
// nothing moves for the login's stall limit is given up (StallWatch), as is
// one that is lost: from then on every operation throws ConnectionLost.
// Thread rule: one thread owns an object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "publish/host_lock.h"
#include "publish/host_login.h"
#include "publish/site_place.h"

namespace marksend {

class SftpHost : public SitePlace, private HostLock::Host {
 public:
  // Throws HostUnavailable: the host cannot be reached, its key is not the
  // pinned one (the message gives the one it showed), or the login is
  // refused; Error: the folder is missing.
  explicit SftpHost(const HostLogin& login);
  // Lets the lock go, then the connection.
  ~SftpHost() override;
  SftpHost(const SftpHost&) = delete;
  SftpHost& operator=(const SftpHost&) = delete;

  std::string Describe(const std::string& name) const override { return login_.Describe(name); }
  std::string DescribePlace() const override { return login_.Describe(); }
  void Lock() override { lock_.Take(); }
  std::vector<std::string> ListFiles() override;
  bool Exists(const std::string& name) override;
  FileStatus Status(const std::string& name) override;
  std::optional<std::string> ReadSmallFile(const std::string& name, std::size_t limit,
                                           const std::string& purpose) override;
  bool WriteNew(const std::string& temp, const std::string& name, const std::vector<std::string>& lines,
                ByteOrderMark mark, Access access) override;
  bool WriteNewCopy(const std::string& temp, const std::string& name, const std::filesystem::path& source,
                    Access access) override;
  FileOutcome Link(const std::string& name, const std::string& second) override;
  FileOutcome Copy(const std::string& name, const std::string& copy) override;
  FileOutcome Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& name) override;
  void Sync() override {}

 private:
  struct Connection;
  // The steps of connecting, in order.
  void Connect();
  void CheckHostKey();
  void LogIn();
  void OpenSftp();

  // HostLock::Host: the lock is a file.
  bool MakeLock(const std::string& name, const std::string& text) override;
  std::optional<Held> ReadLock(const std::string& name) override;
  void RewriteLock(const std::string& name, const std::string& text) override;
  void RemoveLock(const std::string& name) override;
  std::optional<std::int64_t> HostTime(const std::string& probe) override;
  std::vector<std::string> ListNames() override;

  std::string Path(const std::string& name) const { return login_.folder + name; }
  // Throws ConnectionLost when the connection is gone or stalled.
  void CheckConnection() const;
  [[noreturn]] void Lost(const std::string& why) const;
  // Why the last SFTP request failed; throws ConnectionLost when it failed
  // for want of a connection.
  std::string LastError() const;
  // Whether the last SFTP request found nothing of its name; throws
  // ConnectionLost when it failed for want of a connection.
  bool Missing() const;
  // Whether requests can still be sent; false once the connection is gone.
  bool Usable() const;
  // The folder's entries and their SFTP types.
  std::vector<std::pair<std::string, std::uint8_t>> Entries();
  int ModeFor(const std::string& name, Access access);
  // Creates name exclusively holding bytes; false when something is there.
  bool CreateExclusive(const std::string& name, std::string_view bytes, int mode);
  // Whether the host still takes bytes in the folder (a small file written
  // and removed again), after an upload that failed.
  bool TakesBytes();
  // Creates temp and has fill write its bytes through the given writer;
  // false when temp exists. Throws HostFailure (DiskFull) when the host took
  // no more bytes; a partly written temp is removed.
  bool Create(const std::string& temp, const std::string& name, Access access,
              const std::function<void(const std::function<void(std::string_view)>& write)>& fill);
  // An OpenSSH extension request on two paths; Failed when the host refuses.
  FileOutcome Extension(const char* request, const std::string& first, const std::string& second);

  HostLogin login_;
  std::unique_ptr<Connection> connection_;
  HostLock lock_{*this, login_};  // after connection_: let go while it is open
};

}  // namespace marksend
