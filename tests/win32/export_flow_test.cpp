// The export as the user drives the Win32 window: the save dialog and the
// state labels, a completed and a failed run, clicks during a run, and
// closing the window while a run is under way.
#include <gtest/gtest.h>

// commctrl.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <thread>

#include "app/win32/control_ids.h"
#include "app/win32/form_main.h"
#include "app/win32/program_start.h"
#include "app/win32/window_text.h"
#include "base/utf16.h"
#include "support/gated_session.h"
#include "support/window_school.h"
#include "web/page_texts.h"
#include "window_fixture.h"

namespace marksend::test {
namespace {

using win32::Shown;

const std::wstring kStillRunning = L"This thread is still running.  You are going to hurt yourself!";

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ExpectedFile(const std::string& relative) {
  return ExpectedFileBytes(web::SplitLines(ReadFile(SourcePath(relative))));
}

class Win32ExportFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace_ = std::make_unique<Workspace>(SchoolSql());
    form_ = win32::CreateMainWindow(dialogs_);
    ASSERT_TRUE(form_->Connection().Connected());
    SetWindowTextW(Control("EditYear"), L"2566");
  }
  void TearDown() override {
    form_.reset();
    workspace_.reset();
  }

  HWND Control(const char* name) { return win32::FindControl(form_->Handle(), name); }
  bool LabelShown(const char* name) { return Shown(Control(name)); }
  // A click as the mouse gives it; the handler runs from the window's queue.
  void Click() {
    SendMessageW(Control("BtnExport"), BM_CLICK, 0, 0);
    PumpWaiting();
  }
  bool RunEnds() {
    return PumpUntil([&] { return !form_->IsExportRunning(); });
  }

  // Reopens the window's connection over a session that holds every statement.
  std::shared_ptr<Gate> GateTheConnection() {
    auto gate = std::make_shared<Gate>();
    form_->Connection().Close();
    form_->Connection().Open(std::make_unique<GatedSession>(gate, workspace_->DatabasePath()));
    return gate;
  }

  std::unique_ptr<Workspace> workspace_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<win32::TFormMain> form_;
  TempDir out_;
};

TEST_F(Win32ExportFlow, CancelPutsTheLabelsBack) {
  struct Case {
    const char* name;
    bool startShown, endShown;
  };
  const Case cases[] = {{"before any export", false, false},
                        {"after a completed export", false, true},
                        {"after a failed export", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win32::SetShown(Control("LabelStart"), c.startShown);
    win32::SetShown(Control("LabelEnd"), c.endShown);
    bool startDuringDialog = false, endDuringDialog = true;
    dialogs_.duringSave = [&] {
      startDuringDialog = LabelShown("LabelStart");
      endDuringDialog = LabelShown("LabelEnd");
    };
    const int before = dialogs_.saveRequests;
    Click();
    EXPECT_EQ(dialogs_.saveRequests, before + 1);
    EXPECT_TRUE(startDuringDialog);
    EXPECT_FALSE(endDuringDialog);
    EXPECT_EQ(LabelShown("LabelStart"), c.startShown);
    EXPECT_EQ(LabelShown("LabelEnd"), c.endShown);
    EXPECT_FALSE(form_->IsExportRunning());
    EXPECT_TRUE(form_->CurrentOutputFolder().empty());
  }
}

TEST_F(Win32ExportFlow, CompletedRunWritesTheSite) {
  dialogs_.saveAnswers.push_back(DialogPath(out_ / "results.xml"));
  Click();
  EXPECT_TRUE(form_->IsExportRunning());
  ASSERT_TRUE(RunEnds());

  EXPECT_EQ(dialogs_.saveRequests, 1);
  EXPECT_EQ(form_->CurrentOutputFolder(), out_.path().string());
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_EQ(FilesIn(out_.path()),
            (std::vector<std::string>{".htaccess", ".htmarksend-index", "gradeviewer.php", "input.php",
                                      "subjectxml.xml", "tev10xml.xml"}));
  // The same bytes as the Linux export writes.
  EXPECT_EQ(ReadFile(out_ / "input.php"), ExpectedFileBytes(web::SplitLines(web::InputPage())));
  EXPECT_EQ(ReadFile(out_ / "gradeviewer.php"), ExpectedFileBytes(web::SplitLines(web::GradeViewerPage())));
  EXPECT_EQ(ReadFile(out_ / "tev10xml.xml"), ExpectedFile("tests/export/fixtures/tev10xml.expected"));
  EXPECT_EQ(ReadFile(out_ / "subjectxml.xml"), ExpectedFile("tests/export/fixtures/subjectxml.expected"));

  EXPECT_FALSE(LabelShown("LabelStart"));
  EXPECT_TRUE(LabelShown("LabelEnd"));
  const HWND bar = Control("ProgressBar");
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 4);  // the fixture's students of 2566
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 4);
  EXPECT_EQ(win32::TextOf(bar), L"100");
  EXPECT_EQ(win32::TextOf(Control("LabelRNo")), L"5");  // and their score rows

  SaveScreenshot(form_->Handle(), Artifact("win32-window.png"));
}

TEST_F(Win32ExportFlow, FailedRunIsReported) {
  const TempDir parent;
  dialogs_.saveAnswers.push_back(DialogPath(parent / "missing" / "tev10xml.xml"));
  Click();
  ASSERT_TRUE(RunEnds());
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_FALSE(dialogs_.errors.front().empty());
  EXPECT_FALSE(LabelShown("LabelStart"));
  EXPECT_FALSE(LabelShown("LabelEnd"));
  EXPECT_TRUE(FilesIn(parent.path()).empty());

  // Another export can start at once.
  dialogs_.saveAnswers.push_back(DialogPath(out_ / "tev10xml.xml"));
  Click();
  ASSERT_TRUE(RunEnds());
  EXPECT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_TRUE(LabelShown("LabelEnd"));
  EXPECT_TRUE(std::filesystem::exists(out_ / "tev10xml.xml"));
}

TEST_F(Win32ExportFlow, ClicksDuringARunStartNoSecondWorker) {
  const auto gate = GateTheConnection();
  const TempDir second, third;
  dialogs_.saveAnswers = {DialogPath(out_ / "tev10xml.xml"), DialogPath(second / "tev10xml.xml"),
                          DialogPath(third / "tev10xml.xml")};
  Click();
  ASSERT_TRUE(PumpUntil([&] { return gate->Waiting() == 1; }));

  Click();
  EXPECT_EQ(dialogs_.informations, std::vector<std::wstring>{kStillRunning});
  EXPECT_EQ(form_->CurrentOutputFolder(), second.path().string());
  win32::SetShown(Control("LabelStart"), false);
  Click();
  EXPECT_EQ(dialogs_.informations, (std::vector<std::wstring>{kStillRunning, kStillRunning}));
  EXPECT_EQ(form_->CurrentOutputFolder(), third.path().string());
  EXPECT_TRUE(LabelShown("LabelStart"));
  EXPECT_EQ(dialogs_.saveRequests, 3);
  EXPECT_EQ(gate->Arrived(), 1);
  SaveScreenshot(form_->Handle(), Artifact("win32-window-running.png"));

  gate->Open();
  ASSERT_TRUE(RunEnds());
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_TRUE(LabelShown("LabelEnd"));
  // The running worker kept the folder it started with.
  EXPECT_TRUE(std::filesystem::exists(out_ / "tev10xml.xml"));
  EXPECT_TRUE(FilesIn(second.path()).empty());
  EXPECT_TRUE(FilesIn(third.path()).empty());
}

TEST_F(Win32ExportFlow, ARunThatStartsHidesTheSuccessOfOneThatEndedDuringTheDialog) {
  const auto first = GateTheConnection();
  const TempDir second;
  dialogs_.saveAnswers = {DialogPath(out_ / "tev10xml.xml"), DialogPath(second / "tev10xml.xml")};
  Click();
  ASSERT_TRUE(PumpUntil([&] { return first->Waiting() == 1; }));

  // While the second click's dialog is open the first run ends and shows
  // its success; the next run is held at its first statement.
  std::shared_ptr<Gate> next;
  dialogs_.duringSave = [&] {
    first->Open();
    ASSERT_TRUE(RunEnds());
    ASSERT_TRUE(LabelShown("LabelEnd"));
    next = GateTheConnection();
  };
  Click();
  ASSERT_TRUE(next);
  ASSERT_TRUE(PumpUntil([&] { return next->Waiting() == 1; }));
  EXPECT_TRUE(form_->IsExportRunning());
  EXPECT_TRUE(dialogs_.informations.empty());
  EXPECT_FALSE(LabelShown("LabelEnd"));
  EXPECT_TRUE(LabelShown("LabelStart"));

  next->Open();
  ASSERT_TRUE(RunEnds());
  EXPECT_TRUE(LabelShown("LabelEnd"));
  EXPECT_TRUE(std::filesystem::exists(second / "tev10xml.xml"));
}

TEST_F(Win32ExportFlow, ClosingDuringARunStopsItAndKeepsTheOldFiles) {
  const std::vector<std::string> planted{"input.php", "subjectxml.xml", "tev10xml.xml"};
  for (const std::string& name : planted) WriteFile(out_ / name, "old " + name);
  const auto gate = GateTheConnection();
  dialogs_.saveAnswers.push_back(DialogPath(out_ / "tev10xml.xml"));
  Click();
  ASSERT_TRUE(PumpUntil([&] { return gate->Waiting() == 1; }));

  // Lets the held statement through once the window has begun to close.
  std::thread opener([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!form_->StopAsked() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    gate->Open();
  });
  SendMessageW(form_->Handle(), WM_CLOSE, 0, 0);
  opener.join();
  EXPECT_FALSE(IsWindow(form_->Handle()));
  EXPECT_FALSE(form_->IsExportRunning());
  EXPECT_FALSE(form_->Connection().Connected());
  EXPECT_GE(gate->Arrived(), 1);
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_EQ(FilesIn(out_.path()), planted);
  for (const std::string& name : planted) EXPECT_EQ(ReadFile(out_ / name), "old " + name);
}

// An upload that fails after the export: the error box tells in Thai what
// happened and what to do, the host's message after it; the export stays in
// its folder.
TEST_F(Win32ExportFlow, AFailedUploadIsToldInThai) {
  const HangUpListener unreachable;
  const std::filesystem::path config = workspace_->path() / "Config.ini";
  WriteFile(config, ReadFile(config) + "\r\n[Publish]\r\nURL=sftp://127.0.0.1:" +
                        std::to_string(unreachable.port()) + "/site/\r\nUser=school\r\n");
  dialogs_.saveAnswers.push_back(DialogPath(out_ / "tev10xml.xml"));
  Click();
  ASSERT_TRUE(RunEnds());
  EXPECT_TRUE(dialogs_.informations.empty());
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  const std::wstring& text = dialogs_.errors.front();
  EXPECT_EQ(text.rfind(Wide("ข้อมูลที่ส่งออกอยู่ในโฟลเดอร์บนเครื่องนี้แล้ว แต่อัปโหลดขึ้นเว็บโฮสต์ไม่สำเร็จ\nติดต่อเว็บโฮสต์ไม่ได้"), 0),
            0u)
      << WideToUtf8(text);
  EXPECT_NE(text.find(Wide("\n\nรายละเอียด: Cannot reach the web host")), std::wstring::npos)
      << WideToUtf8(text);
  EXPECT_FALSE(LabelShown("LabelStart"));
  EXPECT_FALSE(LabelShown("LabelEnd"));
  EXPECT_TRUE(std::filesystem::exists(out_ / "tev10xml.xml"));
}

// A year without students over a site with students: a Thai question
// naming the year; No keeps every file, Yes publishes the empty year.
TEST_F(Win32ExportFlow, AnEmptyYearAsksBeforeEmptyingTheSite) {
  const std::vector<std::string> site{".htaccess", ".htmarksend-index", "gradeviewer.php",
                                      "input.php", "subjectxml.xml",    "tev10xml.xml"};
  dialogs_.saveAnswers = {DialogPath(out_ / "tev10xml.xml"), DialogPath(out_ / "tev10xml.xml"),
                          DialogPath(out_ / "tev10xml.xml")};
  Click();
  ASSERT_TRUE(RunEnds());
  ASSERT_EQ(FilesIn(out_.path()), site);
  std::vector<std::string> before;
  for (const std::string& name : site) before.push_back(ReadFile(out_ / name));
  ASSERT_NE(before.back().find("<Std>"), std::string::npos);

  SetWindowTextW(Control("EditYear"), L"2570");
  dialogs_.questionAnswers = {false};
  Click();
  ASSERT_TRUE(RunEnds());
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_NE(dialogs_.questions.front().find(L"2570"), std::wstring::npos);
  EXPECT_NE(dialogs_.questions.front().find(Wide("ปีการศึกษา")), std::wstring::npos);
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_FALSE(LabelShown("LabelStart"));
  EXPECT_FALSE(LabelShown("LabelEnd"));
  EXPECT_EQ(FilesIn(out_.path()), site);  // no staged file left behind either
  for (std::size_t i = 0; i < site.size(); ++i) EXPECT_EQ(ReadFile(out_ / site[i]), before[i]) << site[i];

  dialogs_.questionAnswers = {true};
  Click();
  ASSERT_TRUE(RunEnds());
  EXPECT_EQ(dialogs_.questions.size(), 2u);
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_FALSE(LabelShown("LabelStart"));
  EXPECT_TRUE(LabelShown("LabelEnd"));
  EXPECT_EQ(FilesIn(out_.path()), site);
  EXPECT_EQ(ReadFile(out_ / "tev10xml.xml").find("<Std>"), std::string::npos);
}

// The year box takes any digits; a year outside the rule gets the error box
// before the save dialog opens, and nothing starts.
TEST_F(Win32ExportFlow, AYearOutsideTheRuleIsRefusedBeforeTheDialog) {
  struct Case {
    const wchar_t* year;
    const char* message;  // a part of the error; none: the year is taken
  };
  const Case cases[] = {{L"2024", "2567"},
                        {L"0", "not \"0\""},
                        {L"2701", "not \"2701\""},
                        {L"2399", "not \"2399\""},
                        {L"2700", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.year));
    dialogs_.errors.clear();
    dialogs_.saveRequests = 0;
    SetWindowTextW(Control("EditYear"), c.year);
    Click();  // no answer: a dialog that opens is cancelled
    EXPECT_EQ(dialogs_.saveRequests, c.message ? 0 : 1);
    if (c.message) {
      ASSERT_EQ(dialogs_.errors.size(), 1u);
      EXPECT_NE(dialogs_.errors.front().find(Wide(c.message)), std::wstring::npos)
          << WideToUtf8(dialogs_.errors.front());
    } else {
      EXPECT_TRUE(dialogs_.errors.empty());
    }
    EXPECT_FALSE(form_->IsExportRunning());
    EXPECT_FALSE(LabelShown("LabelStart"));
    EXPECT_TRUE(FilesIn(out_.path()).empty());
  }
}

}  // namespace
}  // namespace marksend::test
