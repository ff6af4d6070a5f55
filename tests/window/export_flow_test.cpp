// The export as the user drives it from the window: the save dialog and the
// state labels, a completed and a failed run, clicks during a run, and
// closing the window while a run is under way.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/window/form_main.h"
#include "app/window/outline_label.h"
#include "app/window/percent_bar.h"
#include "app/window/program_start.h"
#include "web/page_texts.h"
#include "window_fixture.h"

namespace marksend::test {

namespace {

constexpr int kRunTimeoutMs = 60000;  // an upper bound only; a run of the fixture takes a moment

QStringList FilesIn(const std::filesystem::path& folder) {
  QStringList names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names << QString::fromStdString(entry.path().filename().string());
  names.sort();
  return names;
}

std::string ExpectedFile(const std::string& relative) {
  return ExpectedFileBytes(web::SplitLines(ReadFile(SourcePath(relative))));
}

const QString kStillRunning =
    QStringLiteral("This thread is still running.  You are going to hurt yourself!");

}  // namespace

class ExportFlowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(QDir().mkpath(QStringLiteral(MARKSEND_ARTIFACTS_DIR))); }

  void init() {
    workspace_ = std::make_unique<Workspace>(SchoolSql());
    dialogs_ = std::make_unique<ScriptedDialogs>();
    form_ = CreateMainWindow(*dialogs_);
    QVERIFY(form_->Connection().Connected());
    Child<QSpinBox>(*form_, "EditYear")->setValue(2566);
    out_ = std::make_unique<TempDir>();
  }
  void cleanup() {
    form_.reset();
    dialogs_.reset();
    out_.reset();
    workspace_.reset();
  }

  void cancelPutsTheLabelsBack_data() {
    QTest::addColumn<bool>("startShown");
    QTest::addColumn<bool>("endShown");
    QTest::newRow("before any export") << false << false;
    QTest::newRow("after a completed export") << false << true;
    QTest::newRow("after a failed export") << true << false;
  }
  void cancelPutsTheLabelsBack() {
    QFETCH(bool, startShown);
    QFETCH(bool, endShown);
    Label("LabelStart")->setVisible(startShown);
    Label("LabelEnd")->setVisible(endShown);
    bool startDuringDialog = false, endDuringDialog = true;
    dialogs_->duringSave = [&] {
      startDuringDialog = Label("LabelStart")->isVisible();
      endDuringDialog = Label("LabelEnd")->isVisible();
    };
    Click();
    QCOMPARE(dialogs_->saveRequests.size(), size_t{1});
    QVERIFY(startDuringDialog);
    QVERIFY(!endDuringDialog);
    QCOMPARE(Label("LabelStart")->isVisible(), startShown);
    QCOMPARE(Label("LabelEnd")->isVisible(), endShown);
    QVERIFY(!form_->IsExportRunning());
    QVERIFY(form_->CurrentOutputFolder().isEmpty());
  }

  void completedRunWritesTheSite() {
    dialogs_->saveAnswers.push_back(DialogPath(*out_ / "results.xml"));
    Click();
    QVERIFY(form_->IsExportRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsExportRunning(), kRunTimeoutMs);

    QCOMPARE(dialogs_->saveRequests.size(), size_t{1});
    const SaveDialogOptions& asked = dialogs_->saveRequests.front();
    QCOMPARE(asked.title, QString::fromUtf8("ส่งออกข้อมูล"));
    QCOMPARE(asked.fileName, QStringLiteral("tev10xml.xml"));
    QCOMPARE(asked.defaultSuffix, QStringLiteral("xml"));
    QCOMPARE(asked.filter, QStringLiteral("XML file (*.xml)"));
    QCOMPARE(form_->CurrentOutputFolder(), NativeFolder(out_->path()));

    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(FilesIn(out_->path()), (QStringList{".htaccess", ".htmarksend-index", "gradeviewer.php",
                                                 "input.php", "subjectxml.xml", "tev10xml.xml"}));
    QCOMPARE(ReadFile(*out_ / "input.php"), ExpectedFileBytes(web::SplitLines(web::InputPage())));
    QCOMPARE(ReadFile(*out_ / "gradeviewer.php"), ExpectedFileBytes(web::SplitLines(web::GradeViewerPage())));
    QCOMPARE(ReadFile(*out_ / "tev10xml.xml"), ExpectedFile("tests/export/fixtures/tev10xml.expected"));
    QCOMPARE(ReadFile(*out_ / "subjectxml.xml"), ExpectedFile("tests/export/fixtures/subjectxml.expected"));

    QVERIFY(!Label("LabelStart")->isVisible());
    QVERIFY(Label("LabelEnd")->isVisible());
    auto* bar = Child<PercentBar>(*form_, "ProgressBar");
    QCOMPARE(bar->maximum(), 4);  // the fixture's students of 2566
    QCOMPARE(bar->position(), bar->maximum());
    QCOMPARE(Child<QLabel>(*form_, "LabelRNo")->text(), QStringLiteral("5"));  // and their score rows

    QVERIFY(form_->grab().save(QStringLiteral(MARKSEND_ARTIFACTS_DIR "/main-window.png")));
  }

  void failedRunIsReported() {
    const TempDir parent;
    dialogs_->saveAnswers.push_back(DialogPath(parent / "missing" / "tev10xml.xml"));
    Click();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsExportRunning(), kRunTimeoutMs);
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY(!dialogs_->errors.front().isEmpty());
    QVERIFY(!Label("LabelStart")->isVisible());
    QVERIFY(!Label("LabelEnd")->isVisible());
    QCOMPARE(FilesIn(parent.path()), QStringList());

    // Another export can start at once.
    dialogs_->saveAnswers.push_back(DialogPath(*out_ / "tev10xml.xml"));
    Click();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsExportRunning(), kRunTimeoutMs);
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY(Label("LabelEnd")->isVisible());
    QVERIFY(std::filesystem::exists(*out_ / "tev10xml.xml"));
  }

  void clicksDuringARunStartNoSecondWorker() {
    const auto gate = GateTheConnection();
    const TempDir second, third;
    dialogs_->saveAnswers = {DialogPath(*out_ / "tev10xml.xml"), DialogPath(second / "tev10xml.xml"),
                             DialogPath(third / "tev10xml.xml")};
    Click();
    QTRY_COMPARE_WITH_TIMEOUT(gate->Waiting(), 1, kRunTimeoutMs);

    Click();
    QCOMPARE(dialogs_->informations, QStringList{kStillRunning});
    QCOMPARE(form_->CurrentOutputFolder(), NativeFolder(second.path()));
    Label("LabelStart")->hide();
    Click();
    QCOMPARE(dialogs_->informations, (QStringList{kStillRunning, kStillRunning}));
    QCOMPARE(form_->CurrentOutputFolder(), NativeFolder(third.path()));
    QVERIFY(Label("LabelStart")->isVisible());
    QCOMPARE(dialogs_->saveRequests.size(), size_t{3});
    QCOMPARE(gate->Arrived(), 1);
    QVERIFY(form_->grab().save(QStringLiteral(MARKSEND_ARTIFACTS_DIR "/main-window-running.png")));

    gate->Open();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsExportRunning(), kRunTimeoutMs);
    QCOMPARE(dialogs_->errors, QStringList());
    QVERIFY(Label("LabelEnd")->isVisible());
    // The running worker kept the folder it started with.
    QVERIFY(std::filesystem::exists(*out_ / "tev10xml.xml"));
    QCOMPARE(FilesIn(second.path()), QStringList());
    QCOMPARE(FilesIn(third.path()), QStringList());
  }

  void closingDuringARunStopsItAndKeepsTheOldFiles() {
    const QStringList planted{"input.php", "subjectxml.xml", "tev10xml.xml"};
    for (const QString& name : planted) WriteFile(*out_ / name.toStdString(), "old " + name.toStdString());
    const auto gate = GateTheConnection();
    dialogs_->saveAnswers.push_back(DialogPath(*out_ / "tev10xml.xml"));
    Click();
    QTRY_COMPARE_WITH_TIMEOUT(gate->Waiting(), 1, kRunTimeoutMs);

    // Let the held statement through once the window has begun to close.
    QTimer::singleShot(0, [gate] { gate->Open(); });
    QVERIFY(form_->close());
    QVERIFY(!form_->IsExportRunning());
    QVERIFY(!form_->Connection().Connected());
    QVERIFY(gate->Arrived() >= 1);
    QCOMPARE(dialogs_->errors, QStringList());
    QVERIFY(!Label("LabelEnd")->isVisible());
    QCOMPARE(FilesIn(out_->path()), planted);
    for (const QString& name : planted)
      QCOMPARE(ReadFile(*out_ / name.toStdString()), "old " + name.toStdString());
  }

  // A run that ended while the save dialog of the next click was open: the
  // next run starts under the working label, not the success label.
  void aRunEndingDuringTheDialogLeavesNoSuccessLabelOverTheNext() {
    const auto gate = GateTheConnection();
    const TempDir second;
    dialogs_->saveAnswers = {DialogPath(*out_ / "tev10xml.xml"), DialogPath(second / "tev10xml.xml")};
    Click();
    QTRY_COMPARE_WITH_TIMEOUT(gate->Waiting(), 1, kRunTimeoutMs);
    bool endedDuringDialog = false;
    dialogs_->duringSave = [&] {
      gate->Open();
      QDeadlineTimer deadline(kRunTimeoutMs);
      while (form_->IsExportRunning() && !deadline.hasExpired()) QCoreApplication::processEvents();
      endedDuringDialog = !form_->IsExportRunning() && Label("LabelEnd")->isVisible();
    };
    Click();
    QVERIFY(endedDuringDialog);
    QVERIFY(form_->IsExportRunning());
    QVERIFY(!Label("LabelEnd")->isVisible());
    QVERIFY(Label("LabelStart")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsExportRunning(), kRunTimeoutMs);
    QVERIFY(Label("LabelEnd")->isVisible());
    QVERIFY(std::filesystem::exists(second / "tev10xml.xml"));
  }

  // A year without students over a site with students: a Thai question
  // naming the year; No keeps every file, Yes publishes the empty year.
  void anEmptyYearAsksBeforeEmptyingTheSite() {
    dialogs_->saveAnswers = {DialogPath(*out_ / "tev10xml.xml"), DialogPath(*out_ / "tev10xml.xml"),
                             DialogPath(*out_ / "tev10xml.xml")};
    Click();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsExportRunning(), kRunTimeoutMs);
    const std::string results = ReadFile(*out_ / "tev10xml.xml");
    QVERIFY(results.find("<Std>") != std::string::npos);

    Child<QSpinBox>(*form_, "EditYear")->setValue(2570);
    dialogs_->questionAnswers = {false};
    Click();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsExportRunning(), kRunTimeoutMs);
    QCOMPARE(dialogs_->questions.size(), 1);
    QVERIFY(dialogs_->questions.front().contains(QStringLiteral("2570")));
    QVERIFY(dialogs_->questions.front().contains(QString::fromUtf8("ปีการศึกษา")));
    QCOMPARE(dialogs_->errors, QStringList());
    QVERIFY(!Label("LabelStart")->isVisible());
    QVERIFY(!Label("LabelEnd")->isVisible());
    QCOMPARE(ReadFile(*out_ / "tev10xml.xml"), results);
    QCOMPARE(FilesIn(out_->path()), (QStringList{".htaccess", ".htmarksend-index", "gradeviewer.php",
                                                 "input.php", "subjectxml.xml", "tev10xml.xml"}));

    dialogs_->questionAnswers = {true};
    Click();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsExportRunning(), kRunTimeoutMs);
    QCOMPARE(dialogs_->questions.size(), 2);
    QVERIFY(Label("LabelEnd")->isVisible());
    QVERIFY(ReadFile(*out_ / "tev10xml.xml").find("<Std>") == std::string::npos);
  }

  void aYearOutsideTheRuleIsRefusedBeforeTheDialog_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("message");
    QTest::newRow("Gregorian") << 2024 << QStringLiteral("2567");
    QTest::newRow("zero") << 0 << QStringLiteral("not \"0\"");
    QTest::newRow("far off") << 3000 << QStringLiteral("not \"3000\"");
  }
  void aYearOutsideTheRuleIsRefusedBeforeTheDialog() {
    QFETCH(int, year);
    QFETCH(QString, message);
    Child<QSpinBox>(*form_, "EditYear")->setValue(year);
    dialogs_->saveAnswers.push_back(DialogPath(*out_ / "tev10xml.xml"));
    Click();
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY2(dialogs_->errors.front().contains(message), qPrintable(dialogs_->errors.front()));
    QCOMPARE(dialogs_->saveRequests.size(), size_t{0});
    QVERIFY(!form_->IsExportRunning());
    QVERIFY(!Label("LabelStart")->isVisible());
    QCOMPARE(FilesIn(out_->path()), QStringList());
  }

 private:
  OutlineLabel* Label(const char* name) { return Child<OutlineLabel>(*form_, name); }
  void Click() { QTest::mouseClick(Child<QToolButton>(*form_, "BtnExport"), Qt::LeftButton); }

  // Reopens the window's connection over a session that holds every statement.
  std::shared_ptr<Gate> GateTheConnection() {
    auto gate = std::make_shared<Gate>();
    form_->Connection().Close();
    form_->Connection().Open(std::make_unique<GatedSession>(gate, workspace_->DatabasePath()));
    return gate;
  }

  std::unique_ptr<Workspace> workspace_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<TFormMain> form_;
  std::unique_ptr<TempDir> out_;
};

int RunExportFlowTest(int argc, char** argv) {
  ExportFlowTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace marksend::test

#include "export_flow_test.moc"
