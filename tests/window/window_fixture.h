// What the window's tests share: a working folder with Config.ini and a
// SQLite school, dialogs answered from a script, and a database session that
// holds every statement until the test lets it through.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/window/dialogs.h"
#include "support/gated_session.h"
#include "support/test_support.h"
#include "support/window_school.h"

namespace marksend::test {

// Each test class of the window is run by the one test program.
int RunControlsTest(int argc, char** argv);
int RunStartUpTest(int argc, char** argv);
int RunExportFlowTest(int argc, char** argv);
int RunUploadTest(int argc, char** argv);

// Dialogs whose answers the test gives in advance.
class ScriptedDialogs : public Dialogs {
 public:
  std::deque<std::optional<QString>> saveAnswers;  // one per save dialog; none left: cancel
  std::function<void()> duringSave;                // runs while the save dialog is "open"
  std::vector<SaveDialogOptions> saveRequests;
  QStringList informations;
  QStringList errors;
  std::deque<bool> questionAnswers;  // one per question; none left: No
  QStringList questions;

  std::optional<QString> SaveFileName(QWidget* parent, const SaveDialogOptions& options) override;
  void Information(QWidget* parent, const QString& text) override;
  void Error(QWidget* parent, const QString& text) override;
  bool Question(QWidget* parent, const QString& text) override;
};

// The named child widget; throws when the window has none of that name and kind.
template <typename W>
W* Child(QWidget& window, const char* name) {
  W* child = window.findChild<W*>(QString::fromLatin1(name));
  if (!child) throw std::runtime_error(std::string("no control ") + name);
  return child;
}

// A path as the save dialog gives it, in Qt's "/" form.
QString DialogPath(const std::filesystem::path& path);
// A folder as the window keeps it, with the native separator.
QString NativeFolder(const std::filesystem::path& path);

}  // namespace marksend::test
