// A site exported into a local folder, published to another place: here a
// second folder stands in for the web host, so that what the publish does on
// a host (the order, the staging, the lock, the leftovers, the school's rules
// lines) is checked apart from any network. The files arrive byte for byte,
// a second publish replaces them and keeps the host's own rules, look-ups on
// the host answer from the new export, and every failure leaves the host's
// site as it was with nothing of the run beside it.
#include "export/site_upload.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "export/export_thread.h"
#include "export/site_files.h"
#include "platform/db/sqlite_provider.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "platform/local_folder.h"
#include "platform/site_publisher.h"
#include "support/recording_host.h"
#include "support/test_support.h"
#include "web/page_texts.h"

namespace marksend {
namespace {

using test::ReadFile;
using test::TempDir;

const std::string kSchoolRules = "# the school's own line\nOptions -Indexes\n";

std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = ReadFile(entry.path());
  return files;
}

class SiteUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string school = ReadFile(test::SourcePath("tests/export/fixtures/school.sql"));
    test::MakeSqliteDatabase(work_ / "a.db", school);
    test::MakeSqliteDatabase(work_ / "b.db", school + "UPDATE ComMPerson SET LastName = LastName || 'บี';\n");
    for (const char* name : {"a", "b"}) {
      std::filesystem::create_directory(work_ / name);
      Export(name);
    }
    std::filesystem::create_directory(host_);
    test::WriteFile(host_ / kRulesName, kSchoolRules);
  }

  void Export(const std::string& school) const {
    db::Connection connection;
    connection.Open(db::OpenSqliteSession(work_ / (school + ".db")));
    test::RecordingHost host;
    host.folder = (work_ / school).string();
    host.inputPage = std::string(web::InputPage());
    host.viewerPage = std::string(web::GradeViewerPage());
    TExportThread(host, connection).Execute();
    ASSERT_EQ(host.Actions("failed"), std::vector<std::string>{}) << school;
  }

  void Publish(const std::string& school) {
    LocalFolder host(host_);
    PublishSite(work_ / school, host);
  }

  // The host's files as export school would leave them: the documents,
  // pages and index byte for byte, the rules with the host's own lines.
  std::map<std::string, std::string> Expected(const std::string& school) const {
    std::map<std::string, std::string> files = Files(work_ / school);
    files[kRulesName] += "# the school's own line\r\nOptions -Indexes\r\n";  // kept, with CR LF
    return files;
  }

  // The grade viewer's answer on the host for the fixture's first student.
  std::string LookUp() const {
    const auto r =
        test::Run("TMPDIR='" + work_.path().string() +
                      "' php -r '$_POST = array(\"ID\" => \"01234\", \"BDate\" => \"05/03/2551\"); "
                      "include \"gradeviewer.php\";'",
                  host_);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  TempDir work_;
  std::filesystem::path host_ = work_ / "host";
};

TEST_F(SiteUpload, FilesArriveWholeAndASecondPublishReplacesThemKeepingTheHostsRules) {
  Publish("a");
  EXPECT_EQ(Files(host_), Expected("a"));
  EXPECT_NE(LookUp().find("ใจดี"), std::string::npos);
  EXPECT_EQ(LookUp().find("ใจดีบี"), std::string::npos);

  Publish("b");
  EXPECT_EQ(Files(host_), Expected("b"));
  EXPECT_NE(LookUp().find("ใจดีบี"), std::string::npos);
}

// Each failure: a clear message, the host's site as it was, nothing of the
// run left on the host (no staged file, no journal, no lock).
TEST_F(SiteUpload, AFailedPublishLeavesTheHostsSiteAsItWas) {
  Publish("a");
  const auto before = Files(host_);
  struct Case {
    const char* what;
    std::function<std::unique_ptr<FolderLock>()> arrange;  // what it holds stays for the publish
    SitePublisher::FaultHook hook;
    const char* message;
  };
  const Case cases[] = {
      {"an incomplete export",
       [this] {
         std::filesystem::rename(work_ / "b" / kResultsName, work_ / "b" / "aside");
         return nullptr;
       },
       nullptr, "holds no complete export"},
      {"another publish holds the host", [this] { return std::make_unique<FolderLock>(host_); }, nullptr,
       "Another export"},
      {"a rename fails after the pages went in", [] { return nullptr; },
       [](std::string_view step, std::string_view name) { return step == "rename" && name == kResultsName; },
       "no file of the site was changed"},
      {"no second name of an old file can be kept", [] { return nullptr; },
       [](std::string_view step, std::string_view name) {
         return (step == "link" || step == "copy") && name == kCatalogueName;
       },
       "no file of the site was changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto held = c.arrange();
    SitePublisher::SetFaultHook(c.hook);
    try {
      Publish("b");
      ADD_FAILURE() << "published";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    SitePublisher::SetFaultHook(nullptr);
    held.reset();
    if (std::filesystem::exists(work_ / "b" / "aside"))
      std::filesystem::rename(work_ / "b" / "aside", work_ / "b" / kResultsName);
    EXPECT_EQ(Files(host_), before);
  }
  // And the next publish goes through.
  Publish("b");
  EXPECT_EQ(Files(host_), Expected("b"));
}

}  // namespace
}  // namespace marksend
