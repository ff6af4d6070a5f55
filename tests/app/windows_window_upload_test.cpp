// The Win32 window's upload under Wine against a real host: this starts
// OpenSSH's sshd on a loopback port and runs the Windows build's window
// tests (Win32Upload.*) under Wine with the host named in
// MARKSEND_TEST_SFTP_*. The Windows stage of scripts/test names the Windows
// build's marksend-export.exe in MARKSEND_WINDOWS_EXPORT, beside which the
// window's tests lie; without it the test is skipped.
#ifndef _WIN32  // the Linux side
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/ssh_server.h"
#include "support/test_support.h"

namespace marksend {
namespace {

TEST(WindowsWindowUpload, TheWin32WindowTellsOfItsUploadInThai) {
  const char* windowsTool = std::getenv("MARKSEND_WINDOWS_EXPORT");
  if (!windowsTool || !*windowsTool)
    GTEST_SKIP() << "run by the Windows stage (scripts/test --windows), which names the .exe in "
                    "MARKSEND_WINDOWS_EXPORT";
  const std::filesystem::path tests =
      std::filesystem::path(windowsTool).parent_path() / "win32_window_tests.exe";
  ASSERT_TRUE(std::filesystem::exists(tests)) << tests;
  test::SshServer sshd;
  test::TempDir wd;
  std::filesystem::create_directory(wd / "host");
  // Under Wine the host's root is the drive Z:.
  const std::string settings = "MARKSEND_TEST_SFTP_URL='sftp://127.0.0.1:" + std::to_string(sshd.port()) +
                               (wd / "host").string() + "/' MARKSEND_TEST_SFTP_USER='" + sshd.user() +
                               "' MARKSEND_TEST_SFTP_KEY_FILE='Z:" + sshd.ClientKey().string() +
                               "' MARKSEND_TEST_SFTP_HOST_KEY='" + sshd.HostKeyFingerprint() +
                               "' MARKSEND_TEST_SFTP_FOLDER='Z:" + (wd / "host").string() + "'";
  const test::RunResult r =
      test::Run(settings + " wine '" + tests.string() + "' --gtest_filter='Win32Upload.*'", wd.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err << sshd.Log();
  EXPECT_NE(r.out.find("[  PASSED  ] 2 tests."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace marksend

#endif
