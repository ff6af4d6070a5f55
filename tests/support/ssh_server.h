// OpenSSH's sshd on a free loopback port for the upload's tests, with a
// configuration and a host key of its own (made with ssh-keygen) and a client
// key pair whose public half it accepts for the user running the test. It
// serves SFTP in-process and compresses after login. Started by the
// constructor, stopped by the destructor.
// Thread rule: one thread owns an object.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/server_process.h"
#include "support/test_support.h"

namespace marksend::test {

class SshServer {
 public:
  SshServer();

  int port() const { return process_->port(); }
  // The user a client logs in as: the one running the test.
  const std::string& user() const { return user_; }
  // The private key the server accepts for user().
  std::filesystem::path ClientKey() const { return work_ / "client_key"; }
  // The host key's SHA-256 fingerprint as ssh-keygen -l prints it ("SHA256:...").
  const std::string& HostKeyFingerprint() const { return hostFingerprint_; }
  std::string Log() const { return process_->Log(); }

 private:
  TempDir work_;
  std::string user_;
  std::string hostFingerprint_;
  std::unique_ptr<ServerProcess> process_;
};

}  // namespace marksend::test
