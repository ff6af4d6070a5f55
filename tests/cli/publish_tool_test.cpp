// marksend-export --publish and --publish-only through the built program,
// to OpenSSH's sshd on a loopback port (keys made for the test): the site
// arrives, and each failure gives its message and exit code with the host's
// files as they were.
#if !defined(_WIN32) && defined(MARKSEND_HAVE_LIBSSH)
#include <gtest/gtest.h>

#include <map>

#include "support/ftp_server.h"
#include "support/loopback.h"
#include "support/ssh_server.h"
#include "support/test_support.h"

namespace marksend {
namespace {

using test::RunResult;
using test::TempDir;

const std::string kSchoolRules = "# the school's own line\n";
const std::string kPassword = "pass-never-shown";

class PublishTool : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeSqliteDatabase(wd_ / "school.db",
                             test::ReadFile(test::SourcePath("tests/cli/fixtures/school.sql")));
    std::filesystem::create_directory(wd_ / "site");
    std::filesystem::create_directory(wd_ / "host");
    test::WriteFile(wd_ / "host" / ".htaccess", kSchoolRules);
  }
  // Config.ini with a [Publish] section to the test's sshd; publish is
  // added to it (a key given twice: the first counts).
  void Configure(const std::string& publish, const std::string& folder = "host") {
    test::WriteFile(wd_ / "Config.ini",
                    "[Database]\nProvider=MSAccess\n[MSAccess]\nDatabase File=school.db\n" +
                        (publish == "none" ? std::string()
                                           : "[Publish]\n" + publish +
                                                 "URL=sftp://127.0.0.1:" + std::to_string(sshd_.port()) +
                                                 (wd_ / folder).string() + "/\nUser=" + sshd_.user() +
                                                 "\nKey File=" + sshd_.ClientKey().string() +
                                                 "\nHost Key=" + sshd_.HostKeyFingerprint() + "\n"));
  }
  RunResult Tool(const std::string& args) {
    return test::Run("'" + test::BinPath("marksend-export") + "' " + args, wd_.path());
  }

  test::SshServer sshd_;
  TempDir wd_;
};

TEST_F(PublishTool, AnExportIsPublishedAndAnExportedSiteAgain) {
  Configure("");
  RunResult r = Tool("--out site --year 2566 --publish");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("published to sftp://"), std::string::npos) << r.out;
  auto site = test::RegularFiles(wd_ / "site");
  auto host = test::RegularFiles(wd_ / "host");
  for (const char* name : {"tev10xml.xml", "subjectxml.xml", "input.php", "gradeviewer.php"})
    EXPECT_EQ(host[name], site[name]) << name;
  EXPECT_NE(host[".htaccess"].find("# the school's own line\r\n"), std::string::npos) << host[".htaccess"];
  EXPECT_NE(host[".htaccess"].find("# BEGIN Marksend"), std::string::npos) << host[".htaccess"];

  test::WriteFile(wd_ / "host" / "tev10xml.xml", "an older site");
  r = Tool("--publish-only --out site");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(test::ReadFile(wd_ / "host" / "tev10xml.xml"), site["tev10xml.xml"]);
}

// Every failure: its words, its exit code, and the host as it was.
TEST_F(PublishTool, EachFailureHasItsMessageAndExitCode) {
  Configure("");
  ASSERT_EQ(Tool("--out site --year 2566").exitCode, 0);
  test::WriteFile(wd_ / "not-a-folder", "x");
  std::filesystem::create_directory(wd_ / "empty");
  const int closedPort = test::FreeLoopbackPort();  // nothing listens there
  struct Case {
    const char* what;
    std::string publish;  // "none": no [Publish] section
    std::string folder;   // the host folder of the URL
    std::string args;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {"no [Publish] section", "none", "host", "--publish-only --out site", 2, "no [Publish] section"},
      {"another host key pinned", "Host Key=SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8\n", "host",
       "--publish-only --out site", 2, "showed the key " + sshd_.HostKeyFingerprint()},
      {"a key the host does not take", "Key File=" + (wd_ / "other_key").string() + "\n", "host",
       "--publish-only --out site", 2, "refused the login"},
      // The test's sshd takes no password at all: any password is a wrong one.
      {"a wrong password", "Key File=\nPassword=" + kPassword + "\n", "host", "--publish-only --out site", 2,
       "refused the login with the password"},
      {"the host folder missing", "", "absent", "--publish-only --out site", 1, "is not there"},
      {"a file where the host folder should be", "", "not-a-folder", "--publish-only --out site", 1,
       "is not there"},
      {"nothing exported", "", "host", "--publish-only --out empty", 1, "holds no complete export"},
      {"an ftps:// host that does not answer",
       "URL=ftps://127.0.0.1:" + std::to_string(closedPort) + "/site/\n", "host", "--publish-only --out site",
       2, "Cannot reach the web host"},
      {"plain ftp:// not allowed", "URL=ftp://127.0.0.1/site/\n", "host", "--publish-only --out site", 2,
       "Plain FTP=yes"},
      {"bad arguments", "", "host", "--publish-only --out site --year 2566", 64, "--publish-only takes only"},
  };
  ASSERT_EQ(test::Run("ssh-keygen -q -t ed25519 -N '' -f other_key", wd_.path()).exitCode, 0);
  const auto before = test::RegularFiles(wd_ / "host");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Configure(c.publish, c.folder);
    const RunResult r = Tool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ((r.out + r.err).find(kPassword), std::string::npos) << r.out << r.err;
    EXPECT_EQ(test::RegularFiles(wd_ / "host"), before);
  }
}

// The same over FTPS, to vsftpd on a loopback port (TLS required, a
// certificate from a test authority that CA File names): the tool logs in
// without the password showing, and the site arrives.
TEST_F(PublishTool, AnExportIsPublishedOverFtps) {
#ifndef MARKSEND_HAVE_CURL
  GTEST_SKIP() << "built without libcurl";
#else
  if (!test::FtpServer::Available()) GTEST_SKIP() << "vsftpd and the user it logs in need root";
  const test::FtpServer vsftpd(wd_ / "host");
  test::WriteFile(wd_ / "Config.ini",
                  "[Database]\nProvider=MSAccess\n[MSAccess]\nDatabase File=school.db\n"
                  "[Publish]\nURL=ftps://localhost:" +
                      std::to_string(vsftpd.port()) + "/\nUser=" + test::FtpServer::User() + "\nPassword=" +
                      test::FtpServer::Password() + "\nCA File=" + vsftpd.CaFile().string() + "\n");
  const RunResult r = Tool("--out site --year 2566 --publish");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("published to ftps://"), std::string::npos) << r.out;
  EXPECT_EQ((r.out + r.err).find(test::FtpServer::Password()), std::string::npos) << r.out << r.err;
  auto site = test::RegularFiles(wd_ / "site");
  auto host = test::RegularFiles(wd_ / "host");
  for (const char* name : {"tev10xml.xml", "subjectxml.xml", "input.php", "gradeviewer.php"})
    EXPECT_EQ(host[name], site[name]) << name;
  EXPECT_NE(host[".htaccess"].find("# the school's own line\r\n"), std::string::npos) << host[".htaccess"];
#endif
}

}  // namespace
}  // namespace marksend

#endif
