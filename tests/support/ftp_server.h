// vsftpd on a free loopback port for the upload's tests, with a
// configuration of its own: explicit TLS required for the login and the data
// (a certificate for 127.0.0.1 signed by a certificate authority made for
// the test), or plain FTP; passive ports on loopback. Its user is one made
// for the tests (so it needs root), whose login starts in root(): a URL's
// folder is below it. Started by the constructor, stopped by the destructor.
// Thread rule: one thread owns an object.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/server_process.h"
#include "support/test_support.h"

namespace marksend::test {

class FtpServer {
 public:
  // Whether the tests can start one here (root, and vsftpd installed).
  static bool Available();
  // Gives the test's user the folders below root (made writable for it).
  FtpServer(const std::filesystem::path& root, bool tls = true);

  int port() const { return process_->port(); }
  static std::string User();
  static std::string Password();
  // The certificate authority that signed the server's certificate.
  std::filesystem::path CaFile() const { return work_ / "ca.pem"; }
  // Another authority, which signed nothing of the server's.
  std::filesystem::path OtherCaFile() const { return work_ / "other_ca.pem"; }
  // The commands the server was sent, as its log shows them.
  std::string Log() const;

 private:
  TempDir work_;
  std::unique_ptr<ServerProcess> process_;
};

}  // namespace marksend::test
