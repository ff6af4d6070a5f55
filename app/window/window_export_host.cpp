#include "app/window/window_export_host.h"

#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QThread>
#include <algorithm>

#include "app/window/blocking_handoff.h"
#include "app/window/dialogs.h"
#include "app/window/form_main.h"
#include "app/window/outline_label.h"
#include "app/window/percent_bar.h"

namespace marksend {

bool WindowExportHost::OnWindowThread() const { return QThread::currentThread() == form_.thread(); }

void WindowExportHost::RunOnWindowThread(const std::function<void()>& action) {
  QMetaObject::invokeMethod(&form_, handoff::Carry([&action] { action(); }), Qt::BlockingQueuedConnection);
  handoff::Receive();
}

std::string WindowExportHost::ChosenFolder() { return form_.OutputFolder.toStdString(); }

std::string WindowExportHost::YearBoxText() { return form_.EditYear->text().toStdString(); }

std::string WindowExportHost::MemoText(PageId page) {
  // The memo's text as it holds it: toPlainText would turn non-breaking
  // spaces into plain ones, so the raw text is read instead.
  const QPlainTextEdit& memo = page == PageId::Input ? *form_.Minput : *form_.Mgradeviewer;
  QString text = memo.document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text.toStdString();
}

void WindowExportHost::SetBarMaximum(int max) { form_.ProgressBar->setMaximum(max); }

void WindowExportHost::ShowPosition(int position) {
  form_.ProgressBar->setPosition(position);
  form_.ProgressBar->repaint();
}

void WindowExportHost::ShowRows(int count) {
  QLabel& label = *form_.LabelRNo;
  label.setText(QString::number(count));
  // Grows with the count, as the label sized to its caption does.
  label.resize(std::max(label.width(), label.sizeHint().width()), label.height());
}

void WindowExportHost::ShowWorking(bool shown) { form_.LabelStart->setVisible(shown); }

void WindowExportHost::ShowSucceeded() { form_.LabelEnd->show(); }

void WindowExportHost::ClearRunningFlag() { form_.ExportRunning = false; }

bool WindowExportHost::AskQuestion(const std::string& text) {
  return form_.dialogs_.Question(&form_, QString::fromStdString(text));
}

void WindowExportHost::ShowInformation(const std::string& text) {
  form_.dialogs_.Information(&form_, QString::fromStdString(text));
}

void WindowExportHost::ShowError(const std::string& text) {
  form_.dialogs_.Error(&form_, QString::fromStdString(text));
}

}  // namespace marksend
