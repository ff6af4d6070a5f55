// An FTP server of this machine on a free loopback port for the upload's
// tests, with a configuration of its own: vsftpd (with its TLS defaults,
// which require the data connections to resume the control connection's TLS
// session; or those defaults under TLS 1.2 only), ProFTPD with mod_tls
// (which requires the same), or Pure-FTPd. TLS is required for the login and
// the data (a certificate for localhost signed by a certificate authority
// made for the test), or plain FTP is served. Its user is one made for the
// tests (so it needs root); the files it makes are its owner's only (umask
// 077). ProFTPD and Pure-FTPd are unpacked by scripts/test into
// /var/cache/marksend/ftp-servers, as Debian installs only one FTP server.
// Started by the constructor, stopped by the destructor.
// Thread rule: one thread owns an object.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/server_process.h"
#include "support/test_support.h"

namespace marksend::test {

class FtpServer {
 public:
  enum class Kind { Vsftpd, VsftpdTls12, Proftpd, PureFtpd };

  // Why the tests cannot start one of kind here (not root, not installed);
  // nullopt when they can.
  static std::optional<std::string> Missing(Kind kind);
  // Whether vsftpd can be started here.
  static bool Available() { return !Missing(Kind::Vsftpd); }
  // vsftpd serving root; gives the test's user the folders below it.
  explicit FtpServer(const std::filesystem::path& root, bool tls = true)
      : FtpServer(Kind::Vsftpd, root, tls) {}
  FtpServer(Kind kind, const std::filesystem::path& root, bool tls = true);

  int port() const { return process_->port(); }
  static std::string User();
  static std::string Password();
  // root as a URL's folder for this server: where the login starts is root
  // for vsftpd and ProFTPD, the user's home ("/") for Pure-FTPd.
  std::string Folder() const;
  // The certificate authority that signed the server's certificate.
  std::filesystem::path CaFile() const { return work_ / "ca.pem"; }
  // Another authority, which signed nothing of the server's.
  std::filesystem::path OtherCaFile() const { return work_ / "other_ca.pem"; }
  // The commands the server was sent, as vsftpd's log shows them.
  std::string Log() const;

 private:
  std::vector<std::string> Vsftpd(bool tls, bool tls12) const;
  std::vector<std::string> Proftpd(bool tls) const;
  std::vector<std::string> PureFtpd(bool tls) const;

  Kind kind_;
  std::filesystem::path root_;
  int port_;
  TempDir work_;
  std::unique_ptr<ServerProcess> process_;
};

}  // namespace marksend::test
