#include "support/ssh_server.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "support/loopback.h"

namespace marksend::test {

namespace {

void MakeKey(const std::filesystem::path& folder, const std::string& name) {
  const RunResult r = Run("ssh-keygen -q -t ed25519 -N '' -C marksend-test -f " + name, folder);
  if (r.exitCode != 0) throw std::runtime_error("ssh-keygen could not make " + name + ": " + r.err);
}

}  // namespace

SshServer::SshServer() {
  const passwd* account = getpwuid(geteuid());
  if (!account) throw std::runtime_error("the user running the test has no name");
  user_ = account->pw_name;
  MakeKey(work_.path(), "host_key");
  MakeKey(work_.path(), "client_key");
  std::filesystem::copy_file(work_ / "client_key.pub", work_ / "authorized_keys");

  const RunResult listed = Run("ssh-keygen -l -f host_key.pub", work_.path());
  std::istringstream words(listed.out);
  std::string bits;
  words >> bits >> hostFingerprint_;
  if (listed.exitCode != 0 || hostFingerprint_.rfind("SHA256:", 0) != 0)
    throw std::runtime_error("ssh-keygen could not read the host key: " + listed.out + listed.err);

  // Run as root, sshd wants its privilege separation folder, which only the
  // system's service start makes.
  if (geteuid() == 0) mkdir("/run/sshd", 0755);

  const int port = FreeLoopbackPort();
  const std::string work = work_.path().string();
  WriteFile(work_ / "sshd_config", "Port " + std::to_string(port) +
                                       "\nListenAddress 127.0.0.1\n"
                                       "HostKey " +
                                       work + "/host_key\nPidFile " + work +
                                       "/sshd.pid\n"
                                       "AuthorizedKeysFile " +
                                       work +
                                       "/authorized_keys\n"
                                       "StrictModes no\nUsePAM no\nPermitRootLogin prohibit-password\n"
                                       "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                       "Compression yes\nSubsystem sftp internal-sftp\nLogLevel VERBOSE\n");
  // sshd re-executes itself for each connection, so it is named by its full path.
  process_ = std::make_unique<ServerProcess>(
      "sshd", std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", work + "/sshd_config"}, port,
      work_ / "sshd.log");
}

}  // namespace marksend::test
