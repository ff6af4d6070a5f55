// The upload that follows an export, as the window shows it: with a
// [Publish] section for an sshd of the test's own on a loopback port, a
// finished upload gets an information box in Thai with the site's address,
// and a host that shows a key Config.ini does not pin gets the error box in
// Thai with the key to pin, the host's message after it.
#include <QDir>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "app/window/form_main.h"
#include "app/window/outline_label.h"
#include "app/window/program_start.h"
#include "support/ssh_server.h"
#include "window_fixture.h"

namespace marksend::test {

namespace {

constexpr int kRunTimeoutMs = 60000;  // an upper bound only

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

class UploadTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
#ifndef MARKSEND_HAVE_LIBSSH
    QSKIP("built without libssh (Debian: libssh-dev)");
#endif
    workspace_ = std::make_unique<Workspace>(SchoolSql());
    dialogs_ = std::make_unique<ScriptedDialogs>();
    host_ = std::make_unique<TempDir>();
    out_ = std::make_unique<TempDir>();
  }
  void cleanup() {
    form_.reset();
    dialogs_.reset();
    workspace_.reset();
    host_.reset();
    out_.reset();
  }

  void aFinishedUploadIsToldInThaiWithTheSitesAddress() {
    Export(sshd_.HostKeyFingerprint(), "Site URL=https://school.example/grades/\r\n");
    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(dialogs_->informations, QStringList{Utf8("อัปโหลดข้อมูลผลการเรียนขึ้นเว็บโฮสต์สำเร็จ\nเปิดดูเว็บไซต์ได้ที่ "
                                                      "https://school.example/grades/")});
    QVERIFY(Label("LabelEnd")->isVisible());
    QVERIFY(!Label("LabelStart")->isVisible());
    QCOMPARE(ReadFile(*host_ / "tev10xml.xml"), ReadFile(*out_ / "tev10xml.xml"));
  }

  void aHostWithAKeyNotPinnedIsToldInThaiWithTheKeyToPin() {
    WriteFile(*host_ / "tev10xml.xml", "the host's own");
    Export("", "");
    QCOMPARE(dialogs_->informations, QStringList());
    QCOMPARE(dialogs_->errors.size(), 1);
    const QString text = dialogs_->errors.front();
    QVERIFY2(text.startsWith(Utf8("ข้อมูลที่ส่งออกอยู่ในโฟลเดอร์บนเครื่องนี้แล้ว แต่อัปโหลดขึ้นเว็บโฮสต์ไม่สำเร็จ\n")),
             qPrintable(text));
    const qsizetype pin = text.indexOf(Utf8("\nHost Key=" + sshd_.HostKeyFingerprint() + "\n"));
    const qsizetype detail = text.indexOf(Utf8("\n\nรายละเอียด: The web host "));
    QVERIFY2(pin > 0 && detail > pin, qPrintable(text));
    QVERIFY(!Label("LabelStart")->isVisible());
    QVERIFY(!Label("LabelEnd")->isVisible());
    QCOMPARE(ReadFile(*host_ / "tev10xml.xml"), std::string("the host's own"));
    // The export itself is in its folder.
    QVERIFY(std::filesystem::exists(*out_ / "tev10xml.xml"));
  }

 private:
  OutlineLabel* Label(const char* name) { return Child<OutlineLabel>(*form_, name); }

  // Adds [Publish] for the test's sshd to the workspace's Config.ini, opens
  // the window and runs one export into out_.
  void Export(const std::string& hostKey, const std::string& extra) {
    const std::string config = ReadFile(workspace_->path() / "Config.ini");
    WriteFile(workspace_->path() / "Config.ini",
              config + "\r\n[Publish]\r\nURL=sftp://127.0.0.1:" + std::to_string(sshd_.port()) +
                  host_->path().string() + "/\r\nUser=" + sshd_.user() +
                  "\r\nKey File=" + sshd_.ClientKey().string() + "\r\nHost Key=" + hostKey + "\r\n" + extra);
    form_ = CreateMainWindow(*dialogs_);
    QVERIFY(form_->Connection().Connected());
    Child<QSpinBox>(*form_, "EditYear")->setValue(2566);
    dialogs_->saveAnswers.push_back(DialogPath(*out_ / "tev10xml.xml"));
    QTest::mouseClick(Child<QToolButton>(*form_, "BtnExport"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsExportRunning(), kRunTimeoutMs);
  }

  SshServer sshd_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<Workspace> workspace_;
  std::unique_ptr<TempDir> host_;
  std::unique_ptr<TempDir> out_;
  std::unique_ptr<TFormMain> form_;
};

int RunUploadTest(int argc, char** argv) {
  UploadTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace marksend::test

#include "upload_test.moc"
