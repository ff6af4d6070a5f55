#include "window_fixture.h"

#include <QDir>

namespace marksend::test {

// GCC 12 at -O2 wrongly warns that the moved optional<QString> may be uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
std::optional<QString> ScriptedDialogs::SaveFileName(QWidget*, const SaveDialogOptions& options) {
  saveRequests.push_back(options);
  if (duringSave) duringSave();
  if (saveAnswers.empty()) return std::nullopt;
  auto answer = saveAnswers.front();
  saveAnswers.pop_front();
  return answer;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void ScriptedDialogs::Information(QWidget*, const QString& text) { informations << text; }

void ScriptedDialogs::Error(QWidget*, const QString& text) { errors << text; }

bool ScriptedDialogs::Question(QWidget*, const QString& text) {
  questions << text;
  if (questionAnswers.empty()) return false;
  const bool answer = questionAnswers.front();
  questionAnswers.pop_front();
  return answer;
}

QString DialogPath(const std::filesystem::path& path) {
  return QDir::fromNativeSeparators(QString::fromStdString(path.string()));
}

QString NativeFolder(const std::filesystem::path& path) {
  return QDir::toNativeSeparators(QString::fromStdString(path.string()));
}

}  // namespace marksend::test
