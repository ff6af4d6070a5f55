#include "window_fixture.h"

#include <objidl.h>
// gdiplus.h needs objidl.h and min/max before it.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <stdexcept>

#include "base/utf16.h"
#include "support/loopback.h"

namespace marksend::test {

std::optional<std::wstring> ScriptedDialogs::SaveFileName(HWND) {
  ++saveRequests;
  if (duringSave) duringSave();
  if (saveAnswers.empty()) return std::nullopt;
  std::optional<std::wstring> answer = saveAnswers.front();
  saveAnswers.pop_front();
  return answer;
}

void ScriptedDialogs::Information(HWND, const std::wstring& text) { informations.push_back(text); }

void ScriptedDialogs::Error(HWND, const std::wstring& text) { errors.push_back(text); }

bool ScriptedDialogs::Question(HWND, const std::wstring& text) {
  questions.push_back(text);
  if (questionAnswers.empty()) return false;
  const bool answer = questionAnswers.front();
  questionAnswers.pop_front();
  return answer;
}

HangUpListener::HangUpListener() {
  FreeLoopbackPort();  // starts Winsock
  socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = LoopbackAddress(0);
  int length = sizeof address;
  if (socket_ == INVALID_SOCKET || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || listen(socket_, 8) != 0) {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    throw std::runtime_error("cannot listen on a loopback port: error " + std::to_string(WSAGetLastError()));
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] {
    while (!stop_) {
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(socket_, &ready);
      timeval wait{0, 50000};
      if (select(0, &ready, nullptr, nullptr, &wait) <= 0) continue;
      const SOCKET connection = accept(socket_, nullptr, nullptr);
      if (connection != INVALID_SOCKET) closesocket(connection);
    }
  });
}

HangUpListener::~HangUpListener() {
  stop_ = true;
  thread_.join();
  closesocket(socket_);
}

void PumpWaiting() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done() && std::chrono::steady_clock::now() < end) {
    PumpWaiting();
    if (!done()) MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  PumpWaiting();
  return done();
}

std::filesystem::path Artifact(const char* name) {
  std::filesystem::create_directories(MARKSEND_ARTIFACTS_DIR);
  return std::filesystem::path(MARKSEND_ARTIFACTS_DIR) / name;
}

void SaveScreenshot(HWND window, const std::filesystem::path& file) {
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
  PumpWaiting();
  RECT place;
  GetWindowRect(window, &place);
  const int width = place.right - place.left, height = place.bottom - place.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ old = SelectObject(memory, picture);
  BitBlt(memory, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
  SelectObject(memory, old);

  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  Gdiplus::Status status;
  {
    Gdiplus::Bitmap bitmap(picture, nullptr);
    // The PNG encoder's class identifier.
    const CLSID png{0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    status = bitmap.Save(file.wstring().c_str(), &png, nullptr);
  }
  Gdiplus::GdiplusShutdown(token);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  if (status != Gdiplus::Ok) throw std::runtime_error("cannot save " + file.string());
}

std::wstring DialogPath(const std::filesystem::path& path) { return path.wstring(); }

std::wstring Wide(const std::string& utf8) { return Utf8ToWide(utf8); }

}  // namespace marksend::test
