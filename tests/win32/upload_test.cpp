// The upload after an export as the Win32 window tells it, against a real
// SSH host: the Linux build's WindowsWindowUpload test starts an sshd on a
// loopback port and runs these tests under Wine with the host named in
// MARKSEND_TEST_SFTP_* (the URL, the user, the key file, the host's key and
// the host's folder as this program sees it). Run alone, they are skipped.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/win32/control_ids.h"
#include "app/win32/form_main.h"
#include "app/win32/program_start.h"
#include "app/win32/window_text.h"
#include "base/utf16.h"
#include "support/window_school.h"
#include "window_fixture.h"

namespace marksend::test {
namespace {

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class Win32Upload : public ::testing::Test {
 protected:
  void SetUp() override {
    url_ = Setting("MARKSEND_TEST_SFTP_URL");
    if (url_.empty()) GTEST_SKIP() << "run by WindowsWindowUpload of the Linux build, which starts the host";
    hostKey_ = Setting("MARKSEND_TEST_SFTP_HOST_KEY");
    hostFolder_ = Setting("MARKSEND_TEST_SFTP_FOLDER");
    workspace_ = std::make_unique<Workspace>(SchoolSql());
    form_ = win32::CreateMainWindow(dialogs_);
    ASSERT_TRUE(form_->Connection().Connected());
    SetWindowTextW(win32::FindControl(form_->Handle(), "EditYear"), L"2566");
  }
  void TearDown() override {
    form_.reset();
    workspace_.reset();
  }

  // One export into out_ with [Publish] for the host and Host Key as given.
  void Export(const std::string& hostKey, const std::string& extra) {
    const std::filesystem::path config = workspace_->path() / "Config.ini";
    WriteFile(config, ReadFile(config) + "\r\n[Publish]\r\nURL=" + url_ +
                          "\r\nUser=" + Setting("MARKSEND_TEST_SFTP_USER") +
                          "\r\nKey File=" + Setting("MARKSEND_TEST_SFTP_KEY_FILE") +
                          "\r\nHost Key=" + hostKey + "\r\n" + extra);
    dialogs_.saveAnswers.push_back(DialogPath(out_ / "tev10xml.xml"));
    SendMessageW(win32::FindControl(form_->Handle(), "BtnExport"), BM_CLICK, 0, 0);
    PumpWaiting();  // the click's handler runs from the window's queue
    ASSERT_TRUE(form_->IsExportRunning());
    ASSERT_TRUE(PumpUntil([&] { return !form_->IsExportRunning(); }));
  }
  bool LabelShown(const char* name) { return win32::Shown(win32::FindControl(form_->Handle(), name)); }

  std::string url_, hostKey_, hostFolder_;
  std::unique_ptr<Workspace> workspace_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<win32::TFormMain> form_;
  TempDir out_;
};

TEST_F(Win32Upload, AFinishedUploadIsToldInThaiWithTheSitesAddress) {
  Export(hostKey_, "Site URL=https://school.example/grades/\r\n");
  EXPECT_EQ(dialogs_.errors, std::vector<std::wstring>{});
  EXPECT_EQ(dialogs_.informations,
            std::vector<std::wstring>{Wide("อัปโหลดข้อมูลผลการเรียนขึ้นเว็บโฮสต์สำเร็จ\nเปิดดูเว็บไซต์ได้ที่ "
                                           "https://school.example/grades/")});
  EXPECT_TRUE(LabelShown("LabelEnd"));
  EXPECT_FALSE(LabelShown("LabelStart"));
  EXPECT_EQ(ReadFile(std::filesystem::path(hostFolder_) / "tev10xml.xml"), ReadFile(out_ / "tev10xml.xml"));
}

TEST_F(Win32Upload, AHostWithAKeyNotPinnedIsToldInThaiWithTheKeyToPin) {
  Export("", "");
  EXPECT_TRUE(dialogs_.informations.empty());
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  const std::wstring& text = dialogs_.errors.front();
  EXPECT_EQ(text.rfind(Wide("ข้อมูลที่ส่งออกอยู่ในโฟลเดอร์บนเครื่องนี้แล้ว แต่อัปโหลดขึ้นเว็บโฮสต์ไม่สำเร็จ\n"), 0), 0u)
      << WideToUtf8(text);
  const std::size_t pin = text.find(Wide("\nHost Key=" + hostKey_ + "\n"));
  const std::size_t detail = text.find(Wide("\n\nรายละเอียด: The web host "));
  EXPECT_NE(pin, std::wstring::npos) << WideToUtf8(text);
  EXPECT_NE(detail, std::wstring::npos) << WideToUtf8(text);
  EXPECT_LT(pin, detail);
  EXPECT_FALSE(LabelShown("LabelStart"));
  EXPECT_FALSE(LabelShown("LabelEnd"));
}

}  // namespace
}  // namespace marksend::test
