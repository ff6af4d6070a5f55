#include <QFileDialog>
#include <QMessageBox>

#include "app/form_layout.h"
#include "app/window/dialogs.h"

namespace marksend {

std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* parent, const SaveDialogOptions& options) {
  auto dialog = std::make_unique<QFileDialog>(parent, options.title);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(options.filter);
  dialog->setDefaultSuffix(options.defaultSuffix);
  dialog->selectFile(options.fileName);
  // The export's file names are fixed; choosing an existing file is the usual case.
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  return dialog;
}

std::optional<QString> QtDialogs::SaveFileName(QWidget* parent, const SaveDialogOptions& options) {
  auto dialog = MakeSaveDialog(parent, options);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return dialog->selectedFiles().constFirst();
}

void QtDialogs::Information(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QString::fromUtf8(form::kApplicationTitle), text, QMessageBox::Ok);
}

bool QtDialogs::Question(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, QString::fromUtf8(form::kApplicationTitle), text,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::Error(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QString::fromUtf8(form::kApplicationTitle), text, QMessageBox::Ok);
}

}  // namespace marksend
