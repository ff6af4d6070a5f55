#include "support/ftp_server.h"

#include <unistd.h>

#include <stdexcept>

#include "support/loopback.h"

namespace marksend::test {

namespace {

void MustRun(const std::string& command, const std::filesystem::path& folder) {
  const RunResult r = Run("(" + command + ")", folder);
  if (r.exitCode != 0) throw std::runtime_error(command + " failed: " + r.err);
}

}  // namespace

bool FtpServer::Available() { return ::geteuid() == 0 && std::filesystem::exists("/usr/sbin/vsftpd"); }

std::string FtpServer::User() { return "marksend-ftp-test"; }

// The same on every run (tests running at once log in alike), yet not one
// that is written anywhere: this machine's own.
std::string FtpServer::Password() {
  const RunResult r = Run("sha256sum /etc/machine-id", "/");
  return "ftp-" + (r.exitCode == 0 ? r.out.substr(0, 24) : std::string("marksend-test"));
}

FtpServer::FtpServer(const std::filesystem::path& root, bool tls) {
  const std::string work = work_.path().string();
  // Its home is "/", so that the login starts in local_root below.
  MustRun("(getent passwd " + User() + " >/dev/null || useradd --system --no-create-home --home-dir / " +
              "--shell /usr/sbin/nologin " + User() + ") && echo '" + User() + ":" + Password() +
              "' | chpasswd",
          work);
  MustRun("chown -R " + User() + " '" + root.string() + "' && chmod 755 '" + root.string() + "'", work);
  std::filesystem::permissions(root.parent_path(), std::filesystem::perms(0755));
  std::filesystem::create_directory(work_ / "empty");

  // A test authority signs the server's certificate, for the name localhost
  // only (not its address: Schannel, under Wine and in libcurl's own check
  // with a CA file, matches names alone).
  MustRun(
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=test-ca &&"
      " openssl req -x509 -newkey rsa:2048 -nodes -keyout other_ca.key -out other_ca.pem -days 2"
      " -subj /CN=other-ca &&"
      " openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost &&"
      " printf 'subjectAltName=DNS:localhost\\n' > server.ext &&"
      " openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem"
      " -days 2 -extfile server.ext",
      work);

  const int port = FreeLoopbackPort();
  std::string config = "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port) +
                       "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
                       "local_umask=077\nlocal_root=" +
                       root.string() +
                       "\n"
                       // No such PAM service: PAM's "other" checks the password.
                       "pam_service_name=marksend-test\nsecure_chroot_dir=" +
                       work +
                       "/empty\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
                       "pasv_address=127.0.0.1\nxferlog_enable=YES\nlog_ftp_protocol=YES\nvsftpd_log_file=" +
                       work + "/vsftpd.log\n";
  if (tls)
    config += "ssl_enable=YES\nrsa_cert_file=" + work + "/server.pem\nrsa_private_key_file=" + work +
              "/server.key\nforce_local_logins_ssl=YES\nforce_local_data_ssl=YES\nrequire_ssl_reuse=NO\n"
              "ssl_ciphers=HIGH\n";
  WriteFile(work_ / "vsftpd.conf", config);
  process_ = std::make_unique<ServerProcess>(
      "vsftpd", std::vector<std::string>{"/usr/sbin/vsftpd", work + "/vsftpd.conf"}, port, work_ / "out.log");
}

std::string FtpServer::Log() const {
  std::error_code ec;
  return std::filesystem::exists(work_ / "vsftpd.log", ec) ? ReadFile(work_ / "vsftpd.log") : std::string();
}

}  // namespace marksend::test
