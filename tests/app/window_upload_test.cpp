// Both windows' export host uploads a finished export to Config.ini's web
// host (here OpenSSH's sshd on a loopback port, keys made for the test),
// showing the upload on the bar and the counter, and shows a failed upload
// the way it shows a failed export.
#if !defined(_WIN32) && defined(MARKSEND_HAVE_LIBSSH)
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/window_host.h"
#include "db/connection.h"
#include "db/sqlite/sqlite_provider.h"
#include "export/export_thread.h"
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

TEST(WindowUpload, AFinishedExportIsUploadedAndAFailedUploadIsShownAsAFailure) {
  test::SshServer sshd;
  test::TempDir wd;
  test::MakeSqliteDatabase(wd / "school.db",
                           test::ReadFile(test::SourcePath("tests/export/fixtures/school.sql")));
  std::filesystem::create_directory(wd / "site");
  std::filesystem::create_directory(wd / "host");
  const auto configure = [&](const std::string& hostKey) {
    test::WriteFile(wd / "Config.ini", "[Publish]\nURL=sftp://127.0.0.1:" + std::to_string(sshd.port()) +
                                           (wd / "host").string() + "/\nUser=" + sshd.user() + "\nKey File=" +
                                           sshd.ClientKey().string() + "\nHost Key=" + hostKey + "\n");
  };
  const WorkingFolder working(wd.path());
  const auto run = [&](FakeWindow& window) {
    db::Connection connection;
    connection.Open(db::OpenSqliteSession(wd / "school.db"));
    window.folder = (wd / "site").string();
    TExportThread(window, connection).Execute();
  };

  configure(sshd.HostKeyFingerprint());
  FakeWindow window;
  run(window);
  EXPECT_EQ(window.errors, std::vector<std::string>{});
  EXPECT_TRUE(window.succeeded);
  EXPECT_EQ(test::ReadFile(wd / "host" / "tev10xml.xml"), test::ReadFile(wd / "site" / "tev10xml.xml"));
  EXPECT_EQ(window.barMaximum, 1000);
  EXPECT_EQ(window.position, 1000);  // every byte sent
  const auto sent = std::filesystem::file_size(wd / "site" / "tev10xml.xml");
  EXPECT_GE(static_cast<std::uintmax_t>(window.rows), sent / 1024);

  configure("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8");
  test::WriteFile(wd / "host" / "tev10xml.xml", "the host's own");
  FakeWindow refused;
  run(refused);
  EXPECT_FALSE(refused.succeeded);
  ASSERT_EQ(refused.errors.size(), 1u);
  EXPECT_NE(refused.errors[0].find("upload to the web host failed"), std::string::npos) << refused.errors[0];
  EXPECT_NE(refused.errors[0].find(sshd.HostKeyFingerprint()), std::string::npos) << refused.errors[0];
  EXPECT_EQ(test::ReadFile(wd / "host" / "tev10xml.xml"), "the host's own");
}

}  // namespace
}  // namespace marksend

#endif
