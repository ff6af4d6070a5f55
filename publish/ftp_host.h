// A web host reached over FTP (libcurl) as the place a site is published to:
// FTPS with explicit TLS (AUTH TLS), the certificate and host name verified
// before the login is sent, or plain FTP when the settings allow it. One
// kept-alive connection serves every operation. A file is replaced in one
// step with RNFR/RNTO (vsftpd, ProFTPD and Pure-FTPd rename over an existing
// name with rename(2)); FTP has no hard links, so the old files' second names
// are copies. FTP has no exclusive file creation, so the lock (HostLock) is a
// folder holding a file that names its holder, made under a temporary name
// and renamed into place (a folder with a file in it cannot be replaced by a
// rename). A request over which nothing moves for the login's stall limit
// is given up, as is the connection when a request fails for want of it:
// from then on every operation throws ConnectionLost. The password is handed
// to libcurl once, so that it keeps one copy.
// Thread rule: one thread owns an object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "publish/host_lock.h"
#include "publish/host_login.h"
#include "publish/site_place.h"

namespace marksend {

class FtpHost : public SitePlace, private HostLock::Host {
 public:
  // Throws HostUnavailable: the host cannot be reached, its certificate or
  // name does not verify, or the login is refused; Error: the folder is missing.
  explicit FtpHost(const HostLogin& login);
  // Lets the lock go, then the connection.
  ~FtpHost() override;
  FtpHost(const FtpHost&) = delete;
  FtpHost& operator=(const FtpHost&) = delete;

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
  // One entry of the folder's listing.
  struct Entry {
    char type = '-';  // '-' file, 'd' folder, 'l' link
    int mode = 0644;
  };

  // HostLock::Host: the lock is a folder holding HostLock::kHolderName.
  bool MakeLock(const std::string& name, const std::string& text) override;
  std::optional<Held> ReadLock(const std::string& name) override;
  void RewriteLock(const std::string& name, const std::string& text) override;
  void RemoveLock(const std::string& name) override;
  std::optional<std::int64_t> HostTime(const std::string& probe) override;
  std::vector<std::string> ListNames() override;

  // Logs in and enters the folder.
  void LogIn();
  // The folder's entries; kept until this object changes something there
  // (under the lock, nobody else does), as each listing takes a data connection.
  const std::map<std::string, Entry>& List();
  // Runs commands in the folder, in order, until one is refused.
  FileOutcome Commands(const std::vector<std::string>& commands);
  // Stores bytes as name (a path below the folder).
  FileOutcome Store(const std::string& name, const std::string& bytes);
  // The bytes of name, at most limit, into bytes.
  FileOutcome Fetch(const std::string& name, std::size_t limit, std::string& bytes);
  // Size and time of name; nullopt when the host shows none.
  std::optional<FileStatus> Examine(const std::string& name);
  // Stores bytes as temp for name; false when temp exists. Throws HostFailure
  // (DiskFull) when the host took no more bytes; a partly written temp is
  // removed.
  bool Create(const std::string& temp, const std::string& name, Access access, const std::string& bytes);
  int ModeFor(const std::string& name, Access access);
  // Whether the host still takes bytes in the folder (a small file stored
  // and removed again), after an upload that failed.
  bool TakesBytes();

  HostLogin login_;
  std::unique_ptr<Connection> connection_;
  std::optional<std::map<std::string, Entry>> listing_;
  HostLock lock_{*this, login_};  // after connection_: let go while it is open
};

}  // namespace marksend
