// The Win32 window's start: connecting, the proposed year, the standard
// error box for an error that escapes the creation handler, and a
// Config.ini that is there but cannot be read.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "app/form_layout.h"
#include "app/win32/control_ids.h"
#include "app/win32/form_main.h"
#include "app/win32/program_start.h"
#include "app/win32/window_text.h"
#include "base/utf16.h"
#include "support/window_school.h"
#include "window_fixture.h"

namespace marksend::test {
namespace {

int ThisYear() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now.wYear;
}

TEST(Win32StartUp, FormCreate) {
  enum class Database { School, None, NoSchoolRecord };
  struct Case {
    const char* name;
    Database database;
    bool dbErrorShown, errorBoxShown, yearProposed;
  };
  const Case cases[] = {{"school", Database::School, false, false, true},
                        {"no database file", Database::None, true, false, false},
                        {"school record missing", Database::NoSchoolRecord, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace workspace(c.database == Database::School ? SchoolSql()
                        : c.database == Database::None ? std::string()
                                                       : SchoolSqlWithoutSchoolRecord());
    ScriptedDialogs dialogs;
    {
      const auto form = win32::CreateMainWindow(dialogs);
      EXPECT_EQ(win32::FormMain, form.get());
      EXPECT_TRUE(IsWindowVisible(form->Handle()));
      EXPECT_EQ(win32::Shown(win32::FindControl(form->Handle(), "LabelDBerror")), c.dbErrorShown);
      EXPECT_EQ(form->Connection().Connected(), !c.dbErrorShown);
      ASSERT_EQ(dialogs.errors.size(), c.errorBoxShown ? 1u : 0u);
      if (c.errorBoxShown) {
        EXPECT_FALSE(dialogs.errors.front().empty());
      }
      const int year = c.yearProposed ? ThisYear() + 543 : 0;
      EXPECT_EQ(win32::TextOf(win32::FindControl(form->Handle(), "EditYear")), std::to_wstring(year));
      EXPECT_EQ(form->DefaultAcademicYearShown(), year);
      EXPECT_TRUE(dialogs.informations.empty());
      if (c.dbErrorShown) SaveScreenshot(form->Handle(), Artifact("win32-window-no-database.png"));
      SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
      EXPECT_FALSE(IsWindow(form->Handle()));
      EXPECT_FALSE(form->Connection().Connected());
    }
    EXPECT_EQ(win32::FormMain, nullptr);
  }
}

// Named on the connection label, with the reason in its tip, not taken for a
// missing file; the window opens all the same.
TEST(Win32StartUp, UnreadableConfigIniIsNamed) {
  using Holder = std::shared_ptr<void>;
  struct Case {
    const char* name;
    std::function<Holder(const std::filesystem::path&)>
        spoil;  // what it returns is held while the window starts
    const char* reason;
  };
  const Case cases[] = {
      {"a folder of that name",
       [](const std::filesystem::path& file) {
         std::filesystem::remove(file);
         std::filesystem::create_directory(file);
         return Holder();
       },
       "Config.ini cannot be read: it is a folder"},
      {"a file another program holds without sharing",
       [](const std::filesystem::path& file) {
         const HANDLE held = CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         if (held == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + file.string());
         return Holder(held, [](HANDLE h) { CloseHandle(h); });
       },
       "Config.ini cannot be read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace workspace(SchoolSql());
    const Holder held = c.spoil(workspace.path() / "Config.ini");
    ScriptedDialogs dialogs;
    const auto form = win32::CreateMainWindow(dialogs);
    const HWND label = win32::FindControl(form->Handle(), "LabelDBerror");
    EXPECT_TRUE(win32::Shown(label));
    EXPECT_EQ(win32::TextOf(label), Wide(form::kUnreadableSettingsCaption));
    EXPECT_NE(form->ConnectionLabelTip().find(Wide(c.reason)), std::wstring::npos)
        << WideToUtf8(form->ConnectionLabelTip());
    EXPECT_FALSE(form->Connection().Connected());
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(win32::TextOf(win32::FindControl(form->Handle(), "EditYear")), L"0");
    if (&c == &cases[0]) {
      std::filesystem::create_directories(MARKSEND_ARTIFACTS_DIR);
      SaveScreenshot(form->Handle(),
                     std::filesystem::path(MARKSEND_ARTIFACTS_DIR) / "win32-window-unreadable-config.png");
    }
    SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
  }
}

}  // namespace
}  // namespace marksend::test
