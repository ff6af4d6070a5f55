#include "support/ftp_server.h"

#include <unistd.h>

#include <stdexcept>

#include "support/loopback.h"

namespace marksend::test {

namespace {

const std::filesystem::path kUnpacked = "/var/cache/marksend/ftp-servers";

void MustRun(const std::string& command, const std::filesystem::path& folder) {
  const RunResult r = Run("(" + command + ")", folder);
  if (r.exitCode != 0) throw std::runtime_error(command + " failed: " + r.err);
}

std::filesystem::path Program(FtpServer::Kind kind) {
  switch (kind) {
    case FtpServer::Kind::Vsftpd:
    case FtpServer::Kind::VsftpdTls12:
      return "/usr/sbin/vsftpd";
    case FtpServer::Kind::Proftpd:
      return kUnpacked / "usr/sbin/proftpd";
    case FtpServer::Kind::PureFtpd:
      break;
  }
  return kUnpacked / "usr/sbin/pure-ftpd";
}

}  // namespace

std::optional<std::string> FtpServer::Missing(Kind kind) {
  if (::geteuid() != 0) return "the FTP server and the user it logs in need root";
  if (!std::filesystem::exists(Program(kind)))
    return Program(kind).string() +
           " is not there (scripts/test installs vsftpd and unpacks ProFTPD and Pure-FTPd)";
  return std::nullopt;
}

std::string FtpServer::User() { return "marksend-ftp-test"; }

// The same on every run (tests running at once log in alike), yet not one
// that is written anywhere: this machine's own.
std::string FtpServer::Password() {
  const RunResult r = Run("sha256sum /etc/machine-id", "/");
  return "ftp-" + (r.exitCode == 0 ? r.out.substr(0, 24) : std::string("marksend-test"));
}

FtpServer::FtpServer(Kind kind, const std::filesystem::path& root, bool tls)
    : kind_(kind), root_(root), port_(FreeLoopbackPort()) {
  const std::string work = work_.path().string();
  // Its home is "/", so that vsftpd's and ProFTPD's login starts in root.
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
      " -days 2 -extfile server.ext && cat server.pem server.key > server_and_key.pem",
      work);

  std::vector<std::string> argv;
  switch (kind) {
    case Kind::Vsftpd:
    case Kind::VsftpdTls12:
      argv = Vsftpd(tls, kind == Kind::VsftpdTls12);
      break;
    case Kind::Proftpd:
      argv = Proftpd(tls);
      break;
    case Kind::PureFtpd:
      argv = PureFtpd(tls);
      break;
  }
  process_ =
      std::make_unique<ServerProcess>(Program(kind).filename().string(), argv, port_, work_ / "out.log");
}

// Its TLS settings are vsftpd's defaults, which require the data connections
// to resume the control connection's session (require_ssl_reuse).
std::vector<std::string> FtpServer::Vsftpd(bool tls, bool tls12) const {
  const std::string work = work_.path().string();
  std::string config = "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port_) +
                       "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
                       "local_umask=077\nlocal_root=" +
                       root_.string() +
                       "\n"
                       // No such PAM service: PAM's "other" checks the password.
                       "pam_service_name=marksend-test\nsecure_chroot_dir=" +
                       work +
                       "/empty\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
                       "pasv_address=127.0.0.1\nxferlog_enable=YES\nlog_ftp_protocol=YES\nvsftpd_log_file=" +
                       work + "/vsftpd.log\n";
  if (tls)
    config += "ssl_enable=YES\nrsa_cert_file=" + work + "/server.pem\nrsa_private_key_file=" + work +
              "/server.key\nforce_local_logins_ssl=YES\nforce_local_data_ssl=YES\n";
  WriteFile(work_ / "vsftpd.conf", config);
  // vsftpd has no setting of its own for the TLS version: OpenSSL's.
  WriteFile(work_ / "openssl.cnf",
            "openssl_conf = conf\n[conf]\nssl_conf = ssl\n[ssl]\nsystem_default = tls\n[tls]\n"
            "MaxProtocol = TLSv1.2\n");
  if (!tls12) return {Program(kind_).string(), work + "/vsftpd.conf"};
  return {"env", "OPENSSL_CONF=" + work + "/openssl.cnf", Program(kind_).string(), work + "/vsftpd.conf"};
}

// mod_tls's defaults, which also require the data connections to resume the
// control connection's session; files may be replaced (AllowOverwrite).
std::vector<std::string> FtpServer::Proftpd(bool tls) const {
  const std::string work = work_.path().string();
  std::string config = "ServerType standalone\nServerName marksend-test\nPort " + std::to_string(port_) +
                       "\nDefaultAddress 127.0.0.1\nSocketBindTight on\nUseIPv6 off\nUseReverseDNS off\n"
                       "PidFile " +
                       work + "/proftpd.pid\nScoreboardFile " + work + "/proftpd.scoreboard\nDelayTable " +
                       work + "/proftpd.delay\nWtmpLog off\nSystemLog " + work +
                       "/proftpd.log\nTransferLog " + work + "/xfer.log\nModulePath " +
                       (kUnpacked / "usr/lib/proftpd").string() +
                       "\nUser nobody\nGroup nogroup\nAuthOrder mod_auth_unix.c\nRequireValidShell off\n"
                       "DefaultChdir " +
                       root_.string() + "\nAllowOverwrite on\nUmask 077\n";
  if (tls)
    config += "LoadModule mod_tls.c\nTLSEngine on\nTLSRequired on\nTLSRSACertificateFile " + work +
              "/server.pem\nTLSRSACertificateKeyFile " + work +
              "/server.key\nTLSProtocol TLSv1.2 TLSv1.3\nTLSLog " + work + "/tls.log\n";
  WriteFile(work_ / "proftpd.conf", config);
  return {Program(kind_).string(), "-n", "-c", work + "/proftpd.conf"};
}

// TLS for the login and the data (-Y 3); the test's user through PAM.
std::vector<std::string> FtpServer::PureFtpd(bool tls) const {
  std::vector<std::string> argv{Program(kind_).string(),
                                "-S",
                                "127.0.0.1," + std::to_string(port_),
                                "-E",
                                "-H",
                                "-l",
                                "pam",
                                "-u",
                                "1",
                                "-U",
                                "077:077"};
  if (tls) {
    argv.insert(argv.end(), {"-Y", "3", "-2", (work_ / "server_and_key.pem").string()});
  }
  return argv;
}

std::string FtpServer::Folder() const { return kind_ == Kind::PureFtpd ? root_.string() + "/" : "/"; }

std::string FtpServer::Log() const {
  std::error_code ec;
  return std::filesystem::exists(work_ / "vsftpd.log", ec) ? ReadFile(work_ / "vsftpd.log") : std::string();
}

}  // namespace marksend::test
