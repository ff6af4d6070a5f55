#include "app/window/form_main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <filesystem>

#include "app/connection_settings.h"
#include "app/form_layout.h"
#include "app/output_folder.h"
#include "app/school_record.h"
#include "app/window/dialogs.h"
#include "app/window/escaped_error.h"
#include "app/window/outline_label.h"
#include "app/window/percent_bar.h"
#include "app/window/window_export_host.h"
#include "app/window/window_font.h"
#include "base/path_text.h"
#include "export/academic_year.h"
#include "export/export_thread.h"
#include "formats/date_format.h"
#include "formats/ini_file.h"
#include "web/page_texts.h"

// The icon's resource lives in a static library, so it is registered by hand.
static void RegisterIconResource() { Q_INIT_RESOURCE(marksend); }

namespace marksend {

TFormMain* FormMain = nullptr;

namespace {

QColor ColorOf(form::Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// Names and places the widget as the layout has it, with the control's own font.
template <typename W>
W* Place(W* widget, const char* name) {
  const form::Control& layout = form::ControlNamed(name);
  widget->setObjectName(QString::fromLatin1(layout.name));
  widget->setGeometry(layout.left, layout.top, layout.width, layout.height);
  if (layout.fontPixels != form::kFontPixels) widget->setFont(WindowFont(layout.fontPixels));
  if (!layout.shownAtStart) widget->hide();
  return widget;
}

QString Caption(const char* name) { return QString::fromUtf8(form::ControlNamed(name).caption); }

void SetTextColor(QWidget* widget, const char* name) {
  const QColor color = ColorOf(form::ControlNamed(name).text);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  widget->setPalette(palette);
}

OutlineLabel* NewOutlineLabel(const char* name, QWidget* parent) {
  const form::Control& layout = form::ControlNamed(name);
  return Place(new OutlineLabel(Caption(name), ColorOf(layout.text), ColorOf(layout.outline), parent), name);
}

QLabel* NewLabel(const char* name, QWidget* parent) {
  QLabel* label = Place(new QLabel(Caption(name), parent), name);
  // Centred upright: a Thai face's tall line box then still fits the label's height.
  label->setAlignment(
      (form::ControlNamed(name).align == form::Align::Right ? Qt::AlignRight : Qt::AlignLeft) |
      Qt::AlignVCenter);
  SetTextColor(label, name);
  return label;
}

QString Page(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QIcon WindowIcon() {
  RegisterIconResource();
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/marksend/marksend-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace

TFormMain::TFormMain(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      dialogs_(dialogs),
      host_(std::make_unique<WindowExportHost>(*this)) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QString::fromUtf8(form::kWindowCaption));
  setWindowIcon(WindowIcon());
  setFont(WindowFont(form::kFontPixels));
  setFixedSize(form::kWidth, form::kHeight);
  BuildControls();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
  FormMain = this;
}

TFormMain::~TFormMain() {
  StopExportAndWait();
  if (FormMain == this) FormMain = nullptr;
}

void TFormMain::BuildControls() {
  // The memos are never seen; they carry the page texts that a run writes out.
  Minput = new QPlainTextEdit(this);
  Minput->setObjectName(QStringLiteral("Minput"));
  Minput->setPlainText(Page(web::InputPage()));
  Minput->hide();
  Mgradeviewer = new QPlainTextEdit(this);
  Mgradeviewer->setObjectName(QStringLiteral("Mgradeviewer"));
  Mgradeviewer->setPlainText(Page(web::GradeViewerPage()));
  Mgradeviewer->hide();

  PanelTop = Place(new QFrame(this), "PanelTop");
  PanelTop->setFrameStyle(QFrame::Panel | QFrame::Raised);
  PanelMain = Place(new QFrame(this), "PanelMain");
  PanelMain->setFrameStyle(QFrame::Panel | QFrame::Raised);

  Bevel1 = Place(new QFrame(PanelTop), "Bevel1");
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  fcLabel1 = NewOutlineLabel("fcLabel1", PanelTop);
  Label1 = NewLabel("Label1", PanelTop);

  EditYear = Place(new QSpinBox(PanelTop), "EditYear");
  // Digits only, in Latin digits whatever the desktop's language; no bound met in practice.
  EditYear->setLocale(QLocale::c());
  EditYear->setRange(0, 99999);
  EditYear->setSingleStep(1);
  EditYear->setValue(0);

  BtnExport = Place(new QToolButton(PanelTop), "BtnExport");
  BtnExport->setText(Caption("BtnExport"));
  BtnExport->setFocusPolicy(Qt::NoFocus);
  SetTextColor(BtnExport, "BtnExport");
  connect(BtnExport, &QToolButton::clicked, this, &TFormMain::BtnExportClick);

  ProgressBar = Place(new PercentBar(PanelTop), "ProgressBar");
  LabelRecNo = NewLabel("LabelRecNo", PanelTop);
  LabelRNo = NewLabel("LabelRNo", PanelTop);

  Bevel2 = Place(new QFrame(PanelMain), "Bevel2");
  Bevel2->setFrameStyle(QFrame::Box | QFrame::Sunken);
  LabelDBerror = NewOutlineLabel("LabelDBerror", PanelMain);
  LabelStart = NewOutlineLabel("LabelStart", PanelMain);
  LabelEnd = NewOutlineLabel("LabelEnd", PanelMain);
}

void TFormMain::FormCreate() {
  const QByteArray folder = QDir::toNativeSeparators(QDir::currentPath()).toUtf8();
  const std::filesystem::path workingDir = PathFromText(folder.toStdString());
  try {
    ConnectDatabase(DBConnection, workingDir);
  } catch (const DatabaseUnavailable&) {
    LabelDBerror->show();  // the reason is dropped
  } catch (const UnreadableSettings& e) {
    // Not the connection's fault: the label names the file, its tip the reason.
    LabelDBerror->setText(QString::fromUtf8(form::kUnreadableSettingsCaption));
    LabelDBerror->setToolTip(QString::fromStdString(e.what()));
    LabelDBerror->show();
  }
  if (DBConnection.Connected()) DefaultYear = LoadSchoolRecord(QuerySchool, Today());
  EditYear->setValue(DefaultYear);
}

void TFormMain::BtnExportClick() {
  try {
    // The box takes any digits; a year outside the rule is refused before
    // the save dialog, so nothing is chosen in vain.
    if (const auto problem = AcademicYearProblem(EditYear->text().toStdString())) {
      dialogs_.Error(this, QString::fromStdString(*problem));
      return;
    }
    const bool startWasHidden = LabelStart->isHidden();
    const bool endWasHidden = LabelEnd->isHidden();
    LabelEnd->hide();
    LabelStart->show();
    const SaveDialogOptions options{
        QString::fromUtf8(form::kSaveDialog.title), QString::fromUtf8(form::kSaveDialog.fileName),
        QString::fromUtf8(form::kSaveDialog.defaultExt), QString::fromUtf8(form::kSaveDialog.filterName)};
    const std::optional<QString> chosen = dialogs_.SaveFileName(this, options);
    if (!chosen) {
      // Nothing was started, so the labels go back as they were, unless a
      // run that ended while the dialog was open has set them since.
      if (!LabelStart->isHidden() && LabelEnd->isHidden()) {
        LabelStart->setHidden(startWasHidden);
        LabelEnd->setHidden(endWasHidden);
      }
      return;
    }
    OutputFolder = QString::fromStdString(FolderOfChosenPath(QDir::toNativeSeparators(*chosen).toStdString(),
                                                             NativeSeparator(), OutputFolder.toStdString()));
    StartExport();
  } catch (...) {
    ShowEscapedError(dialogs_, this);
  }
}

void TFormMain::StartExport() {
  if (ExportRunning) {
    dialogs_.Information(this, QString::fromUtf8(form::kStillRunningMessage));
    return;
  }
  ExportRunning = true;
  host_->RequestStop(false);
  // A run that ended while the save dialog was open has shown its success
  // label since the click; this run starts under the working label.
  LabelEnd->hide();
  LabelStart->show();
  try {
    TExportThread::Start(std::make_unique<TExportThread>(*host_, DBConnection));
  } catch (...) {
    ExportRunning = false;  // no worker exists to clear it
    throw;
  }
}

void TFormMain::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->ignore();  // already closing, waiting for the run to stop
    return;
  }
  closing_ = true;
  try {
    FormClose();
  } catch (...) {
    ShowEscapedError(dialogs_, this);
  }
  closing_ = false;
  event->accept();
}

void TFormMain::FormClose() {
  // The worker uses the connection, so it must be gone before the connection closes.
  StopExportAndWait();
  DisconnectDatabase(DBConnection);
}

void TFormMain::StopExportAndWait() {
  if (!ExportRunning) return;
  host_->RequestStop(true);
  DBConnection.Interrupt();  // a statement the worker waits for ends now
  // The worker's calls onto this thread are posted events: serve them until
  // its last one clears the flag. The user's input waits meanwhile.
  while (ExportRunning)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
}

}  // namespace marksend
