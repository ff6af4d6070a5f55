// A web host reached over SFTP (libssh) as the place a site is published to.
// The constructor connects: the server's host key is checked against the
// pinned SHA-256 fingerprint before any password or key is offered, then one
// compressed SSH connection and SFTP session serve every operation. A file
// is replaced in one step with OpenSSH's posix-rename extension (a plain SFTP
// rename refuses an existing name there); a second name is its hardlink
// extension, else a copy made on the host. The lock is a file made
// exclusively in the folder naming its holder (machine and process); the
// holder rewrites it as it works, and one whose holder was a process of this
// machine that has ended, or that nobody rewrote for kLockStale, is taken
// over.
// Thread rule: one thread owns an object.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "publish/lock_holder.h"
#include "publish/site_place.h"

namespace marksend {

struct SftpLogin {
  std::string host;
  int port = 22;
  std::string user;
  std::string password;  // also the passphrase of a protected key
  std::filesystem::path keyFile;
  std::string hostKey;  // "SHA256:..."; empty: none pinned, and the connection is refused
  std::string folder;   // ending with "/"
};

class SftpHost : public SitePlace {
 public:
  static constexpr std::chrono::minutes kLockStale = kHostLockStale;

  // Throws Error: the host cannot be reached, its key is not the pinned one
  // (the message gives the one it showed), the login is refused, or the
  // folder is missing.
  explicit SftpHost(const SftpLogin& login);
  // Lets the lock go, then the connection.
  ~SftpHost() override;
  SftpHost(const SftpHost&) = delete;
  SftpHost& operator=(const SftpHost&) = delete;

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
  std::string Path(const std::string& name) const { return folder_ + name; }
  std::string LastError() const;
  int ModeFor(const std::string& name, Access access);
  // Creates temp and has fill write its bytes through the given writer;
  // false when temp exists.
  bool Create(const std::string& temp, const std::string& name, Access access,
              const std::function<void(const std::function<void(std::string_view)>& write)>& fill);
  // Sends an SFTP request of type with its id, its string fields and then
  // tail as it is; false when the connection is lost.
  bool SendRequest(uint8_t type, uint32_t id, const std::vector<std::string_view>& fields,
                   std::string_view tail = {});
  // The next answer, a status: its request's id and code; nullopt when the
  // connection is lost or the answer is not a status.
  std::optional<std::pair<uint32_t, uint32_t>> ReadStatus();
  // An OpenSSH extension request on two paths; Failed when the host refuses.
  FileOutcome Extension(const char* request, const std::string& first, const std::string& second);
  // Rewrites the held lock, so that it is not taken for a killed publish's;
  // due every 30 seconds of a publish, also within a long file's upload.
  bool LockDue() const;
  void TouchLock();
  // Whether the lock's holder was a process of this machine that has ended.
  bool HolderEnded();

  std::string where_;  // user@host:port, for messages
  std::string folder_;
  std::unique_ptr<Connection> connection_;
  bool locked_ = false;
  std::chrono::steady_clock::time_point lockTouched_;
};

}  // namespace marksend
