// A web host reached over FTP (libcurl) as the place a site is published to:
// FTPS with explicit TLS (AUTH TLS), the certificate and host name verified
// before the login is sent, or plain FTP when the settings allow it. One
// kept-alive connection serves every operation. A file is replaced in one
// step with RNFR/RNTO (vsftpd, ProFTPD and Pure-FTPd rename over an existing
// name with rename(2)); FTP has no hard links, so the old files' second names
// are copies. FTP has no exclusive file creation, so the lock is a folder
// made with MKD (only one MKD of a name succeeds) holding a file that names
// its holder; the holder rewrites it as it works, and a lock whose holder
// was a process of this machine that has ended, or that nobody rewrote for
// kLockStale, is taken over.
// Thread rule: one thread owns an object.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "publish/lock_holder.h"
#include "publish/site_place.h"

namespace marksend {

struct FtpLogin {
  bool tls = true;  // false: plain FTP, the password in clear
  std::string host;
  int port = 21;
  std::string user;
  std::string password;
  std::filesystem::path caFile;  // empty: the system's certificate authorities
  std::string folder;            // from the login's start folder, beginning and ending with "/"
};

class FtpHost : public SitePlace {
 public:
  static constexpr std::chrono::minutes kLockStale = kHostLockStale;
  // The lock folder's file naming its holder.
  static constexpr const char* kHolderName = "holder";

  // Throws HostUnavailable: the host cannot be reached, its certificate or
  // name does not verify, or the login is refused; Error: the folder is missing.
  explicit FtpHost(const FtpLogin& login);
  // Lets the lock go, then the connection.
  ~FtpHost() override;
  FtpHost(const FtpHost&) = delete;
  FtpHost& operator=(const FtpHost&) = delete;

  std::string Describe(const std::string& name) const override;
  std::string DescribePlace() const override;
  void Lock() override;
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
  // The folder's entries; kept until this object changes something there
  // (under the lock, nobody else does), as each listing takes a data connection.
  const std::map<std::string, Entry>& List();
  // Runs commands in the folder; the host's refusal as text, nullopt when done.
  std::optional<std::string> Commands(const std::vector<std::string>& commands);
  // Stores bytes as name (a path below the folder); why not, nullopt when done.
  std::optional<std::string> Store(const std::string& name, const std::string& bytes);
  // The bytes of name, at most limit; why not when it cannot be read.
  std::optional<std::string> Fetch(const std::string& name, std::size_t limit, std::string& bytes);
  // Size and time of name; nullopt when the host shows none.
  std::optional<FileStatus> Examine(const std::string& name);
  bool Create(const std::string& temp, const std::string& name, Access access, const std::string& bytes);
  int ModeFor(const std::string& name, Access access);
  void TouchLock();
  // Whether the lock there (a folder, or another place's lock file) was left
  // by a killed publish.
  bool LockStale(const Entry& lock);
  static std::string LockHolder();

  std::string where_;  // user@host:port, for messages
  std::string scheme_;
  std::string folder_;
  std::unique_ptr<Connection> connection_;
  std::optional<std::map<std::string, Entry>> listing_;
  bool locked_ = false;
  std::chrono::steady_clock::time_point lockTouched_;
};

}  // namespace marksend
