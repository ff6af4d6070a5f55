// The Win32 window's start: connecting, the proposed year, and the standard
// error box for an error that escapes the creation handler.
#include <gtest/gtest.h>

#include "app/win32/control_ids.h"
#include "app/win32/form_main.h"
#include "app/win32/program_start.h"
#include "app/win32/window_text.h"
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
      if (c.dbErrorShown) {
        std::filesystem::create_directories(MARKSEND_ARTIFACTS_DIR);
        SaveScreenshot(form->Handle(),
                       std::filesystem::path(MARKSEND_ARTIFACTS_DIR) / "win32-window-no-database.png");
      }
      SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
      EXPECT_FALSE(IsWindow(form->Handle()));
      EXPECT_FALSE(form->Connection().Connected());
    }
    EXPECT_EQ(win32::FormMain, nullptr);
  }
}

}  // namespace
}  // namespace marksend::test
