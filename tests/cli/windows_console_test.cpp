// The Windows build's messages on a console: marksend-export.exe runs under
// Wine on a terminal (script gives it one), where Wine hands it a console.
// Thai written as the console's characters (WriteConsoleW) reaches the
// terminal as the same Thai; bytes written as they are would be read in the
// console's code page and come out garbled. The Windows stage of
// scripts/test names the .exe in MARKSEND_WINDOWS_EXPORT; without it the
// test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace marksend {
namespace {

TEST(WindowsConsole, ThaiMessagesReachTheConsoleAsThai) {
#ifdef _WIN32
  GTEST_SKIP() << "the Linux side: it gives the Windows build a terminal under Wine";
#endif
  const char* windowsTool = std::getenv("MARKSEND_WINDOWS_EXPORT");
  if (!windowsTool || !*windowsTool)
    GTEST_SKIP() << "run by the Windows stage (scripts/test --windows), which names the .exe in "
                    "MARKSEND_WINDOWS_EXPORT";
  test::TempDir wd;  // no Config.ini: the tool cannot connect and says so in Thai
  const test::RunResult r =
      test::Run("LANG=C.UTF-8 script -qec \"wine '" + std::string(windowsTool) + "' --print-year\" /dev/null",
                wd.path());
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("ไม่สามารถติดต่อฐานข้อมูลได้"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Cannot connect"), std::string::npos) << r.out;  // the terminal wraps long lines
}

}  // namespace
}  // namespace marksend
