// Both windows' export host uploads a finished export to Config.ini's web
// host (here OpenSSH's sshd on a loopback port, keys made for the test),
// showing the upload on the bar and the counter, and tells in Thai what came
// of it: a success box with the site's address, or an error box that says
// what happened and what to do, the host's own message after it.
#if !defined(_WIN32) && defined(MARKSEND_HAVE_LIBSSH)
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/window_host.h"
#include "db/connection.h"
#include "db/sqlite/sqlite_provider.h"
#include "export/export_thread.h"
#include "publish/host_connection.h"
#include "publish/publish_settings.h"
#include "publish/site_place.h"
#include "support/loopback.h"
#include "support/ssh_server.h"
#include "support/test_support.h"
#include "web/page_texts.h"

namespace marksend {
namespace {

// The window's toolkit part, run on the test's thread.
class FakeWindow : public WindowHost {
 public:
  std::string folder;
  std::vector<std::string> errors;
  std::vector<std::string> informations;
  bool succeeded = false;
  int barMaximum = 0;
  int position = 0;
  int rows = 0;

 protected:
  bool OnWindowThread() const override { return true; }
  void RunOnWindowThread(const std::function<void()>& action) override { action(); }
  std::string ChosenFolder() override { return folder; }
  std::string YearBoxText() override { return "2566"; }
  std::string MemoText(PageId page) override {
    return std::string(page == PageId::Input ? web::InputPage() : web::GradeViewerPage());
  }
  void SetBarMaximum(int max) override { barMaximum = max; }
  void ShowPosition(int shown) override { position = shown; }
  void ShowRows(int count) override { rows = count; }
  void ShowWorking(bool) override {}
  void ShowSucceeded() override { succeeded = true; }
  void ClearRunningFlag() override {}
  bool AskQuestion(const std::string&) override { return false; }
  void ShowInformation(const std::string& text) override { informations.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
};

// The windows read Config.ini from the working folder.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

const std::string kOpening = "ข้อมูลที่ส่งออกอยู่ในโฟลเดอร์บนเครื่องนี้แล้ว แต่อัปโหลดขึ้นเว็บโฮสต์ไม่สำเร็จ\n";

class WindowUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeSqliteDatabase(wd_ / "school.db",
                             test::ReadFile(test::SourcePath("tests/export/fixtures/school.sql")));
    std::filesystem::create_directory(wd_ / "site");
    std::filesystem::create_directory(wd_ / "host");
  }

  // [Publish] for the test's sshd; extra lines replace or add keys.
  std::string PublishSection(const std::string& hostKey, const std::string& extra = "",
                             const std::string& user = "") const {
    return "[Publish]\nURL=sftp://127.0.0.1:" + std::to_string(sshd_.port()) + (wd_ / "host").string() +
           "/\nUser=" + (user.empty() ? sshd_.user() : user) + "\nKey File=" + sshd_.ClientKey().string() +
           "\nHost Key=" + hostKey + "\n" + extra;
  }

  void Run(FakeWindow& window, const std::string& config) {
    test::WriteFile(wd_ / "Config.ini", config);
    db::Connection connection;
    connection.Open(db::OpenSqliteSession(wd_ / "school.db"));
    window.folder = (wd_ / "site").string();
    TExportThread(window, connection).Execute();
  }

  test::SshServer sshd_;
  test::TempDir wd_;
  WorkingFolder working_{wd_.path()};
};

TEST_F(WindowUpload, AFinishedExportIsUploadedAndTheBoxSaysSoWithTheSitesAddress) {
  FakeWindow window;
  Run(window, PublishSection(sshd_.HostKeyFingerprint(), "Site URL=https://school.example/grades/\n"));
  EXPECT_EQ(window.errors, std::vector<std::string>{});
  EXPECT_TRUE(window.succeeded);
  EXPECT_EQ(test::ReadFile(wd_ / "host" / "tev10xml.xml"), test::ReadFile(wd_ / "site" / "tev10xml.xml"));
  EXPECT_EQ(window.barMaximum, 1000);
  EXPECT_EQ(window.position, 1000);  // every byte sent
  const auto sent = std::filesystem::file_size(wd_ / "site" / "tev10xml.xml");
  EXPECT_GE(static_cast<std::uintmax_t>(window.rows), sent / 1024);
  EXPECT_EQ(window.informations,
            std::vector<std::string>{
                "อัปโหลดข้อมูลผลการเรียนขึ้นเว็บโฮสต์สำเร็จ\nเปิดดูเว็บไซต์ได้ที่ https://school.example/grades/"});

  // Without Site URL the box names the host; without [Publish] there is no box.
  FakeWindow noSite;
  Run(noSite, PublishSection(sshd_.HostKeyFingerprint()));
  ASSERT_EQ(noSite.informations.size(), 1u);
  EXPECT_EQ(noSite.informations[0], "อัปโหลดข้อมูลผลการเรียนขึ้นเว็บโฮสต์สำเร็จ\nปลายทาง: sftp://" + sshd_.user() +
                                        "@127.0.0.1:" + std::to_string(sshd_.port()) +
                                        (wd_ / "host").string() + "/");
  FakeWindow local;
  Run(local, "[Database]\nProvider=MSAccess\n");
  EXPECT_TRUE(local.succeeded);
  EXPECT_EQ(local.informations, std::vector<std::string>{});
}

// Each kind of trouble gets its own sentence, and only its own; the host's
// message follows it, and the host's site is left as it was.
TEST_F(WindowUpload, AFailedUploadSaysInThaiWhatHappenedAndWhatToDo) {
  const std::string fingerprint = sshd_.HostKeyFingerprint();
  const std::string otherKey = "SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8";
  const std::string unreachable =
      "[Publish]\nURL=sftp://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) +
      "/site/\nUser=school\nHost Key=" + otherKey + "\n";
  enum class Host { AsConfigured, LockedByAnotherPublish, DiskFull };
  struct Case {
    const char* name;
    std::string config;
    std::string sentence;  // the kind's own words
    std::string detail;    // a part of the host's message
    Host host = Host::AsConfigured;
  };
  const Case cases[] = {
      {"unreachable", unreachable, "ติดต่อเว็บโฮสต์ไม่ได้", "Cannot reach the web host"},
      {"no key pinned", PublishSection(""), "แต่ Config.ini ยังไม่ได้กำหนดกุญแจที่เชื่อถือ", "Config.ini pins none"},
      {"another key", PublishSection(otherKey), "ซึ่งไม่ตรงกับ Host Key ใน Config.ini",
       "not the one Config.ini pins"},
      {"login refused", PublishSection(fingerprint, "", "no-such-user"), "เว็บโฮสต์ไม่ยอมให้เข้าสู่ระบบ",
       "refused the login"},
      {"another publish writing", PublishSection(fingerprint), "มีการอัปโหลดอีกรายการกำลังเขียนโฟลเดอร์นี้",
       "Another publish is writing", Host::LockedByAnotherPublish},
      {"disk full", PublishSection(fingerprint), "พื้นที่ดิสก์ของเว็บโฮสต์เต็ม", "No space left", Host::DiskFull},
      {"a value that cannot be used", PublishSection(fingerprint, "Site URL=school.example\n"),
       "แก้ไขตามรายละเอียดด้านล่าง", "[Publish] Site URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(wd_ / "host" / "tev10xml.xml", "the host's own");
    FakeWindow window;
    std::unique_ptr<SitePlace> otherPublish;
    if (c.host == Host::LockedByAnotherPublish) {
      test::WriteFile(wd_ / "Config.ini", PublishSection(fingerprint));
      otherPublish = ConnectHost(*LoadPublishSettings(wd_.path()));
      otherPublish->Lock();
    }
    if (c.host == Host::DiskFull) {
      // Stands for a host whose disk filled while the files were sent.
      window.SetHostUpload([](const std::filesystem::path&, const PublishSettings&, const UploadProgress&) {
        throw HostFailure(HostFault::DiskFull,
                          "The web host's disk is full: No space left on device; no file was changed.");
      });
    }
    Run(window, c.config);
    EXPECT_FALSE(window.succeeded);
    EXPECT_EQ(window.informations, std::vector<std::string>{});
    ASSERT_EQ(window.errors.size(), 1u);
    const std::string& text = window.errors[0];
    EXPECT_EQ(text.rfind(kOpening, 0), 0u) << text;
    const size_t sentence = text.find(c.sentence);
    const size_t detail = text.find("\n\nรายละเอียด: ");
    EXPECT_NE(sentence, std::string::npos) << text;
    EXPECT_NE(detail, std::string::npos) << text;
    EXPECT_LT(sentence, detail) << text;
    EXPECT_NE(text.find(c.detail, detail), std::string::npos) << text;
    for (const Case& other : cases) {
      if (&other == &c) continue;
      EXPECT_EQ(text.find(other.sentence), std::string::npos) << other.name << "\n" << text;
    }
    EXPECT_EQ(test::ReadFile(wd_ / "host" / "tev10xml.xml"), "the host's own");
  }
}

// The two key faults show the key to pin, as the line to write.
TEST_F(WindowUpload, AKeyFaultShowsTheLineToPin) {
  for (const std::string& pinned :
       {std::string(), std::string("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8")}) {
    SCOPED_TRACE(pinned);
    FakeWindow window;
    Run(window, PublishSection(pinned));
    ASSERT_EQ(window.errors.size(), 1u);
    const std::string& text = window.errors[0];
    const size_t line = text.find("\nHost Key=" + sshd_.HostKeyFingerprint() + "\n");
    EXPECT_NE(line, std::string::npos) << text;
    EXPECT_LT(line, text.find("รายละเอียด")) << text;
  }
}

}  // namespace
}  // namespace marksend

#endif
