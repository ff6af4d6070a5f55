// What the Win32 window's tests share: a working folder with Config.ini and
// a SQLite school, dialogs answered from a script, the window's message
// queue served while a test waits, and pictures of the window.
#pragma once

// winsock2.h before windows.h, which would bring the old winsock.h.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/dialogs.h"
#include "support/test_support.h"
#include "support/window_school.h"

namespace marksend::test {

// Dialogs whose answers the test gives in advance.
class ScriptedDialogs : public win32::Dialogs {
 public:
  std::deque<std::optional<std::wstring>> saveAnswers;  // one per save dialog; none left: cancel
  std::function<void()> duringSave;                     // runs while the save dialog is "open"
  int saveRequests = 0;
  std::vector<std::wstring> informations;
  std::vector<std::wstring> errors;
  std::deque<bool> questionAnswers;  // one per question; none left: No
  std::vector<std::wstring> questions;

  std::optional<std::wstring> SaveFileName(HWND owner) override;
  void Information(HWND owner, const std::wstring& text) override;
  void Error(HWND owner, const std::wstring& text) override;
  bool Question(HWND owner, const std::wstring& text) override;
};

// Serves the calling thread's messages until done() holds or the bound runs
// out; returns done().
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(60));
// Serves the messages that are waiting now.
void PumpWaiting();

// A loopback port whose listener hangs up on every connection at once: an
// SSH client fails there as at a host it cannot reach, without waiting out a
// connect timeout (Wine tells of a refused connection only when that ends).
// Serves from its own thread until destroyed.
class HangUpListener {
 public:
  HangUpListener();
  ~HangUpListener();
  HangUpListener(const HangUpListener&) = delete;
  HangUpListener& operator=(const HangUpListener&) = delete;
  int port() const { return port_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Saves what the screen shows of the window as a PNG file.
void SaveScreenshot(HWND window, const std::filesystem::path& file);
// Where a test's picture named name goes: the artifacts folder, made if need be.
std::filesystem::path Artifact(const char* name);

// A path as the Windows dialogs give it.
std::wstring DialogPath(const std::filesystem::path& path);
// UTF-8 text as the window shows it.
std::wstring Wide(const std::string& utf8);

}  // namespace marksend::test
