// Config.ini's [Publish] section read into the upload's settings: a table of
// sections and what each gives, or the key a refusal names. No message ever
// holds the password.
#include "publish/publish_settings.h"

#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <filesystem>

#include "base/error.h"
#include "base/path_text.h"
#include "support/test_support.h"

namespace marksend {
namespace {

using Protocol = HostLogin::Protocol;

constexpr const char* kPassword = "s3cret-pass";
constexpr const char* kFingerprint = "SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8";

struct Case {
  const char* name;
  std::string section;   // after "[Publish]\nPassword=<kPassword>\n"
  const char* describe;  // Describe() of the settings; nullptr: no upload
  const char* refusal;   // a refusal's words (then describe is ignored)
  unsigned keyMode = 0;  // the permissions of a key file "id_key" written beside; 0: none
};

const Case kCases[] = {
    {"no URL: no upload", "User=web\n", nullptr, nullptr},
    {"sftp, default port", "URL=sftp://school.example/home/web/public_html/\nUser=web\n",
     "sftp://web@school.example:22/home/web/public_html/", nullptr},
    {"folder without its slash", "URL=SFTP://school.example:2222/www\nUser=web\n",
     "sftp://web@school.example:2222/www/", nullptr},
    {"no folder: the root", "URL=sftp://school.example\n", "sftp://school.example:22/", nullptr},
    {"user in the URL", "URL=sftp://web@school.example/www/\n", "sftp://web@school.example:22/www/", nullptr},
    {"User wins over the URL's", "URL=sftp://other@school.example/www/\nUser=web\n",
     "sftp://web@school.example:22/www/", nullptr},
    {"IPv6 and a port", "URL=sftp://[::1]:2022/www/\n", "sftp://[::1]:2022/www/", nullptr},
    {"escaped space", "URL=ftps://school.example/grade%20site/\n", "ftps://school.example:21/grade site/",
     nullptr},
    {"plain ftp accepted", "URL=ftp://school.example/www/\nPlain FTP=yes\n", "ftp://school.example:21/www/",
     nullptr},
    {"plain ftp not accepted", "URL=ftp://school.example/www/\n", nullptr, "[Publish] URL: plain ftp://"},
    {"plain ftp: a typo", "URL=ftp://school.example/www/\nPlain FTP=ja\n", nullptr, "[Publish] Plain FTP"},
    {"another scheme", "URL=https://school.example/www/\n", nullptr, "[Publish] URL: write the host's"},
    {"no scheme", "URL=school.example/www/\n", nullptr, "[Publish] URL: write the host's"},
    {"no host", "URL=sftp:///www/\n", nullptr, "names no host"},
    {"port out of range", "URL=sftp://school.example:70000/\n", nullptr, "port must be a number"},
    {"port not a number", "URL=sftp://school.example:ssh/\n", nullptr, "port must be a number"},
    {"a password in the URL", std::string("URL=sftp://web:") + kPassword + "@school.example/\n", nullptr,
     "write the password under Password"},
    {"a password in the URL, its colon escaped",
     std::string("URL=sftp://web%3a") + kPassword + "@school.example/\n", nullptr,
     "write the password under Password"},
    {"a password in the URL, its colon escaped in capitals",
     std::string("URL=sftp://web%3A") + kPassword + "@school.example/\n", nullptr,
     "write the password under Password"},
    {"a .. in the folder", "URL=sftp://h/home/web/../../etc/\n", nullptr, "a .. in the folder"},
    {"a .. at the folder's end", "URL=ftps://h/www/..\n", nullptr, "a .. in the folder"},
    {"an escaped .. in the folder", "URL=sftp://h/www/%2e%2E/\n", nullptr, "a .. in the folder"},
    {"two dots in a name", "URL=sftp://h/www/..old/\n", "sftp://h:22/www/..old/", nullptr},
    {"a query", "URL=sftp://school.example/www/?x=1\n", nullptr, "no ? or #"},
    {"a broken escape", "URL=sftp://school.example/a%2/\n", nullptr, "two hexadecimal digits"},
    {"host key pinned", std::string("URL=sftp://h/\nHost Key=") + kFingerprint + "\n", "sftp://h:22/",
     nullptr},
    {"host key as MD5", "URL=sftp://h/\nHost Key=MD5:16:27:ac:a5:76:28:2d:36:63:1b:56:4d:eb:df:a6:48\n",
     nullptr, "[Publish] Host Key"},
    {"host key cut short", "URL=sftp://h/\nHost Key=SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY\n",
     nullptr, "[Publish] Host Key"},
    {"site URL", "URL=sftp://h/\nSite URL=https://school.example/grades/\n", "sftp://h:22/", nullptr},
    {"site URL without scheme", "URL=sftp://h/\nSite URL=school.example/grades/\n", nullptr,
     "[Publish] Site URL"},
#ifndef _WIN32  // Windows keeps a key's access in its access control list
    {"a key file others can read", "URL=sftp://h/\nKey File=id_key\n", nullptr, "(permissions 0644)", 0644},
    {"a key file its group can read", "URL=sftp://h/\nKey File=id_key\n", nullptr, "(permissions 0640)",
     0640},
    {"a key file others can write", "URL=sftp://h/\nKey File=id_key\n", nullptr, "(permissions 0602)", 0602},
    {"a key file of its owner's only", "URL=sftp://h/\nKey File=id_key\n", "sftp://h:22/", nullptr, 0600},
#endif
};

TEST(PublishSettings, EachSectionGivesItsHostOrARefusalNamingTheKey) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "Config.ini", "[Database]\nProvider=MSAccess\n[Publish]\nPassword=" +
                                            std::string(kPassword) + "\n" + c.section);
    if (c.keyMode != 0) {
      test::WriteFile(dir / "id_key", "a private key");
      std::filesystem::permissions(dir / "id_key", std::filesystem::perms(c.keyMode));
    }
    try {
      const auto settings = LoadPublishSettings(dir.path());
      if (c.refusal != nullptr) {
        ADD_FAILURE() << "accepted";
        continue;
      }
      if (c.describe == nullptr) {
        EXPECT_FALSE(settings.has_value());
        continue;
      }
      ASSERT_TRUE(settings.has_value());
      EXPECT_EQ(settings->Describe(), c.describe);
      EXPECT_EQ(settings->login.password.Text(), kPassword);
      EXPECT_EQ(settings->Describe().find(kPassword), std::string::npos);
    } catch (const Error& e) {
      const std::string message = e.what();
      if (c.refusal == nullptr) {
        ADD_FAILURE() << message;
        continue;
      }
      EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
      EXPECT_EQ(message.find(kPassword), std::string::npos) << message;
    }
  }
}

// The values beside the URL: where the key and CA files are, the pinned key,
// the site, and the warning that plain FTP needs.
TEST(PublishSettings, FilesAreFoundFromTheWorkingFolderAndPlainFtpIsWarnedOf) {
  test::TempDir dir;
  // An absolute path of this system ("/etc/..." on Linux, "C:\\etc\\..." on Windows).
  const std::filesystem::path ca = dir.path().root_path() / "etc" / "school" / "ca.pem";
  test::WriteFile(dir / "Config.ini",
                  std::string("[Publish]\nURL=ftp://h/\nPlain FTP=YES\nKey File=keys/id_ed25519\nCA File=") +
                      PathText(ca) + "\nHost Key=" + kFingerprint + "\nSite URL=https://school.example/\n");
  const auto settings = LoadPublishSettings(dir.path());
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->login.protocol, Protocol::Ftp);
  EXPECT_EQ(settings->login.keyFile, dir.path() / "keys" / "id_ed25519");
  EXPECT_EQ(settings->login.caFile, ca);
  EXPECT_EQ(settings->login.hostKey, kFingerprint);
  EXPECT_EQ(settings->siteUrl, "https://school.example/");
  ASSERT_EQ(settings->warnings.size(), 1u);
  EXPECT_NE(settings->warnings[0].find("in clear"), std::string::npos);

  test::WriteFile(dir / "Config.ini", "[Publish]\nURL=sftp://h/\n");
  const auto sftp = LoadPublishSettings(dir.path());
  ASSERT_TRUE(sftp.has_value());
  EXPECT_EQ(sftp->login.protocol, Protocol::Sftp);
  EXPECT_TRUE(sftp->warnings.empty());
  EXPECT_TRUE(sftp->login.keyFile.empty());
}

#ifdef __linux__
// While settings hold a password, and any copy of it, the process writes no
// core dump and no other process of its user may read its memory; once the
// last copy is gone, both are as they were.
TEST(PublishSettings, WhileAPasswordIsHeldNoCoreDumpCanHoldIt) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &before), 0);
  rlimit allowed = before;
  allowed.rlim_cur = std::min<rlim_t>(before.rlim_max, 1 << 20);
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &allowed), 0);
  ASSERT_EQ(prctl(PR_GET_DUMPABLE), 1);
  test::TempDir dir;
  test::WriteFile(dir / "Config.ini", std::string("[Publish]\nURL=sftp://h/\nPassword=") + kPassword + "\n");
  {
    std::optional<PublishSettings> settings = LoadPublishSettings(dir.path());
    ASSERT_TRUE(settings.has_value());
    const HostLogin copy = settings->login;
    settings.reset();
    rlimit held{};
    getrlimit(RLIMIT_CORE, &held);
    EXPECT_EQ(held.rlim_cur, 0u);
    EXPECT_EQ(prctl(PR_GET_DUMPABLE), 0);
    EXPECT_EQ(copy.password.Text(), kPassword);
  }
  rlimit after{};
  getrlimit(RLIMIT_CORE, &after);
  EXPECT_EQ(after.rlim_cur, allowed.rlim_cur);
  EXPECT_EQ(prctl(PR_GET_DUMPABLE), 1);
  setrlimit(RLIMIT_CORE, &before);
}
#endif

}  // namespace
}  // namespace marksend
