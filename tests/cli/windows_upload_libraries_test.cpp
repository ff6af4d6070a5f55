// The upload's libraries in the Windows build, under Wine, against servers of
// this machine on loopback ports. libcurl: marksend-export.exe --check-url
// against php -S serving an export answers as the Linux build does. libssh:
// the Windows build of marksend-ssh-probe reads an sshd's host key
// fingerprint as ssh-keygen prints it, logs in with a key, sees OpenSSH's
// posix-rename extension offered, and writes and renames a file over SFTP.
// libcurl's TLS (Schannel on Windows): marksend-curl-probe verifies a test
// server's certificate and host name against a CA file. Each case runs the
// Linux build too,
// so it holds without Wine; the Windows side runs when the Windows stage of
// scripts/test names marksend-export.exe in MARKSEND_WINDOWS_EXPORT. And the
// upload itself: the Windows build publishes over SFTP and FTPS.
#ifndef _WIN32  // servers of this machine
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ftp_server.h"
#include "support/loopback.h"
#include "support/server_process.h"
#include "support/ssh_server.h"
#include "support/test_support.h"

namespace marksend {
namespace {

using test::RunResult;
using test::TempDir;

struct Side {
  std::string name;
  std::string program;  // quoted, ready for a command line
};

// The Linux build of program, and its Windows build under Wine when the
// Windows stage names its folder.
std::vector<Side> Sides(const std::string& program) {
  std::vector<Side> sides{{"linux", "'" + test::BinPath(program) + "'"}};
  const char* windowsTool = std::getenv("MARKSEND_WINDOWS_EXPORT");
  if (windowsTool && *windowsTool) {
    const auto exe = std::filesystem::path(windowsTool).parent_path() / (program + ".exe");
    if (!std::filesystem::exists(exe)) throw std::runtime_error("the Windows build has no " + exe.string());
    sides.push_back({"windows", "wine '" + exe.string() + "'"});
  }
  return sides;
}

std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Output to compare across runs: libcurl's messages carry how long a failed
// connection took.
std::string WithoutTimings(const std::string& text) {
  static const std::regex timing("after [0-9]+ ms");
  return std::regex_replace(WithoutCarriageReturns(text), timing, "after N ms");
}

TEST(WindowsUploadLibraries, CheckUrlAnswersAsOnLinux) {
  TempDir wd;
  test::MakeSqliteDatabase(wd / "school.db",
                           test::ReadFile(test::SourcePath("tests/cli/fixtures/school.sql")));
  test::WriteFile(wd / "Config.ini", "[MSAccess]\nDatabase File=school.db\n");
  std::filesystem::create_directory(wd / "site");
  const RunResult exported =
      test::Run("'" + test::BinPath("marksend-export") + "' --out site --year 2566", wd.path());
  ASSERT_EQ(exported.exitCode, 0) << exported.err;

  enum class Server { kRouter, kPhpAlone, kNone };
  struct Case {
    const char* what;
    Server server;
    int exitCode;
    const char* expected;
  };
  // web/router.php refuses the private files; php alone serves them.
  const Case cases[] = {
      {"php -S with the router", Server::kRouter, 0, "Every private file of the site is refused."},
      {"php -S alone", Server::kPhpAlone, 1, "tev10xml.xml: SERVED (200)"},
      {"no server", Server::kNone, 2, "no answer"},
  };
  const std::vector<Side> sides = Sides("marksend-export");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int port = test::FreeLoopbackPort();
    std::vector<std::string> argv{"php", "-S", "127.0.0.1:" + std::to_string(port), "-t",
                                  (wd / "site").string()};
    if (c.server == Server::kRouter) argv.push_back(test::SourcePath("web/router.php").string());
    std::unique_ptr<test::ServerProcess> php;
    if (c.server != Server::kNone)
      php = std::make_unique<test::ServerProcess>("php -S", argv, port, wd / "php.log");
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/input.php";
    std::string linuxOut;
    for (const Side& side : sides) {
      SCOPED_TRACE(side.name);
      const RunResult r = test::Run(side.program + " --check-url " + url, wd.path());
      EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err << (php ? php->Log() : "");
      EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
      if (side.name == "linux")
        linuxOut = WithoutTimings(r.out);
      else
        EXPECT_EQ(WithoutTimings(r.out), linuxOut);
    }
  }
}

TEST(WindowsUploadLibraries, LibsshReadsTheHostKeyLogsInAndRenamesOverSftp) {
  if (!std::filesystem::exists(test::BinPath("marksend-ssh-probe")))
    GTEST_SKIP() << "built without libssh (Debian: libssh-dev)";
  test::SshServer ssh;
  TempDir host;
  for (const Side& side : Sides("marksend-ssh-probe")) {
    SCOPED_TRACE(side.name);
    std::filesystem::remove(host / "probe");
    const RunResult r =
        test::Run(side.program + " 127.0.0.1 " + std::to_string(ssh.port()) + " " + ssh.user() + " '" +
                      ssh.ClientKey().string() + "' '" + host.path().string() + "'",
                  host.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err << ssh.Log();
    const std::string out = WithoutCarriageReturns(r.out);
    EXPECT_NE(out.find("host key " + ssh.HostKeyFingerprint() + "\n"), std::string::npos)
        << out << "ssh-keygen: " << ssh.HostKeyFingerprint();
    EXPECT_NE(out.find("posix-rename@openssh.com: offered\n"), std::string::npos) << out;
    EXPECT_EQ(test::ReadFile(host / "probe"), "written by the probe\n");
    EXPECT_FALSE(std::filesystem::exists(host / "probe.tmp"));
  }
}

// A test certificate authority (ca.pem), another one (other-ca.pem), and a
// certificate for the name "localhost" alone signed by the first
// (server.pem, server.key), made with openssl in folder.
void MakeCertificates(const std::filesystem::path& folder) {
  test::WriteFile(folder / "server.ext",
                  "subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n");
  const std::string ca =
      " -days 2 -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign";
  for (const std::string& step :
       {"openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj '/CN=Marksend test CA'" +
            ca,
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.pem -subj '/CN=Other "
        "CA'" +
            ca,
        std::string(
            "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost"),
        std::string(
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem "
            "-days 2 -extfile server.ext")}) {
    const RunResult r = test::Run(step, folder);
    if (r.exitCode != 0) throw std::runtime_error(step + ": " + r.err);
  }
}

TEST(WindowsUploadLibraries, LibcurlVerifiesTheCertificateAndTheHostNameAgainstACaFile) {
  if (!std::filesystem::exists(test::BinPath("marksend-curl-probe")))
    GTEST_SKIP() << "built without libcurl (Debian: libcurl4-openssl-dev)";
  TempDir wd;
  MakeCertificates(wd.path());
  // openssl's -HTTP server sends a file as the whole answer.
  test::WriteFile(wd / "page", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nok\n");
  const int port = test::FreeLoopbackPort();
  test::ServerProcess tls("openssl s_server",
                          {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                           "server.pem", "-key", "server.key", "-HTTP", "-quiet"},
                          port, wd / "s_server.log", wd.path());
  const std::string at = ":" + std::to_string(port) + "/page";
  struct Case {
    const char* what;
    std::string arguments;
    bool accepted;
  };
  const Case cases[] = {
      {"the name and the CA match", "https://localhost" + at + " ca.pem", true},
      {"another name than the certificate's", "https://127.0.0.1" + at + " ca.pem", false},
      {"another CA", "https://localhost" + at + " other-ca.pem", false},
  };
  for (const Side& side : Sides("marksend-curl-probe")) {
    for (const Case& c : cases) {
      SCOPED_TRACE(side.name + ": " + c.what);
      const RunResult r = test::Run(side.program + " " + c.arguments, wd.path());
      EXPECT_EQ(r.exitCode, c.accepted ? 0 : 1) << r.out << r.err << tls.Log();
      EXPECT_EQ(WithoutCarriageReturns(r.out).rfind(c.accepted ? "status 200\n" : "error 60: ", 0), 0u)
          << r.out;
    }
  }
}

// The upload itself from the Windows build: marksend-export.exe
// --publish-only puts an exported site on an sshd (key login, pinned host
// key) and on a vsftpd (with TLS and a test authority in CA File on Linux),
// file for file as the Linux build does.
TEST(WindowsUploadLibraries, TheToolPublishesOverSftpAndFtpsAsOnLinux) {
#if !defined(MARKSEND_HAVE_LIBSSH) || !defined(MARKSEND_HAVE_CURL)
  GTEST_SKIP() << "built without libssh or libcurl";
#else
  TempDir wd;
  test::MakeSqliteDatabase(wd / "school.db",
                           test::ReadFile(test::SourcePath("tests/cli/fixtures/school.sql")));
  std::filesystem::create_directory(wd / "site");
  const std::string database = "[Database]\nProvider=MSAccess\n[MSAccess]\nDatabase File=school.db\n";
  test::WriteFile(wd / "Config.ini", database);
  const RunResult exported =
      test::Run("'" + test::BinPath("marksend-export") + "' --out site --year 2566", wd.path());
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const auto site = test::RegularFiles(wd / "site");
  test::SshServer ssh;
  for (const Side& side : Sides("marksend-export")) {
    SCOPED_TRACE(side.name);
    const std::filesystem::path sftpHost = wd / ("sftp-" + side.name);
    const std::filesystem::path ftpHost = wd / ("ftp-" + side.name);
    std::filesystem::create_directory(sftpHost);
    std::filesystem::create_directory(ftpHost);
    // Under Wine, Schannel does not pass on the close of a TLS data
    // connection, so every FTPS listing or download waits out its timeout.
    // There the FTP commands go in plain FTP; Schannel's TLS is checked by
    // the test above.
    const bool tls = side.name != "windows";
    std::unique_ptr<test::FtpServer> ftp;
    if (test::FtpServer::Available()) ftp = std::make_unique<test::FtpServer>(ftpHost, tls);
    std::vector<std::pair<std::string, std::filesystem::path> > hosts{
        {"URL=sftp://127.0.0.1:" + std::to_string(ssh.port()) + sftpHost.string() + "/\nUser=" + ssh.user() +
             "\nKey File=" + ssh.ClientKey().string() + "\nHost Key=" + ssh.HostKeyFingerprint() + "\n",
         sftpHost}};
    if (ftp)
      hosts.push_back({(tls ? "URL=ftps://localhost:" : "Plain FTP=yes\nURL=ftp://localhost:") +
                           std::to_string(ftp->port()) + "/\nUser=" + test::FtpServer::User() +
                           "\nPassword=" + test::FtpServer::Password() +
                           "\nCA File=" + ftp->CaFile().string() + "\n",
                       ftpHost});
    for (const auto& [publish, folder] : hosts) {
      SCOPED_TRACE(publish.substr(0, publish.find(':', publish.find("URL="))));
      test::WriteFile(wd / "Config.ini", database + "[Publish]\n" + publish);
      const RunResult r = test::Run(side.program + " --publish-only --out site", wd.path());
      ASSERT_EQ(r.exitCode, 0) << r.out << r.err << ssh.Log();
      const auto host = test::RegularFiles(folder);
      for (const char* name :
           {"tev10xml.xml", "subjectxml.xml", "input.php", "gradeviewer.php", ".htaccess"}) {
        ASSERT_EQ(host.count(name), 1u) << name;
        EXPECT_EQ(host.at(name), site.at(name)) << name;
      }
    }
  }
#endif
}

}  // namespace
}  // namespace marksend

#endif
