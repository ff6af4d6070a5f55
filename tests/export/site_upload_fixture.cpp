#include "site_upload_fixture.h"

#include "db/sqlite/sqlite_provider.h"
#include "export/export_thread.h"
#include "export/site_files.h"
#include "export/site_upload.h"
#include "publish/local_folder.h"
#include "support/lookup_answer.h"
#include "support/recording_host.h"
#include "web/page_texts.h"
#ifndef _WIN32
#include "support/ftp_server.h"
#include "support/ssh_server.h"
#endif
#ifdef MARKSEND_SFTP_TESTS
#include "publish/sftp_host.h"
#endif
#ifdef MARKSEND_FTPS_TESTS
#include "publish/ftp_host.h"
#endif

namespace marksend {

namespace {

#ifdef MARKSEND_FTPS_TESTS
test::FtpServer::Kind ServerKind(UploadHost host) {
  switch (host) {
    case UploadHost::Proftpd:
      return test::FtpServer::Kind::Proftpd;
    case UploadHost::PureFtpd:
      return test::FtpServer::Kind::PureFtpd;
    default:
      return test::FtpServer::Kind::Vsftpd;
  }
}
#endif

bool OverFtp(UploadHost host) {
  return host == UploadHost::Vsftpd || host == UploadHost::Proftpd || host == UploadHost::PureFtpd;
}

std::string Records(const std::string& index) { return index.substr(index.find('\n') + 1); }

}  // namespace

std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] =
        entry.is_directory() ? "(folder)" : test::ReadFile(entry.path());
  return files;
}

std::string UploadHostName(const ::testing::TestParamInfo<UploadHost>& host) {
  switch (host.param) {
    case UploadHost::Folder:
      return "Folder";
    case UploadHost::Sftp:
      return "Sftp";
    case UploadHost::Vsftpd:
      return "Vsftpd";
    case UploadHost::Proftpd:
      return "Proftpd";
    case UploadHost::PureFtpd:
      break;
  }
  return "PureFtpd";
}

SiteUploadFixture::SiteUploadFixture() = default;
SiteUploadFixture::~SiteUploadFixture() = default;

void SiteUploadFixture::SetUp() {
#ifdef _WIN32
  GTEST_SKIP() << "the look-ups run this machine's php";
#endif
#ifndef MARKSEND_SFTP_TESTS
  if (GetParam() == UploadHost::Sftp) GTEST_SKIP() << "built without libssh, or no sshd to start";
#else
  if (GetParam() == UploadHost::Sftp) sshd_ = std::make_unique<test::SshServer>();
#endif
#ifndef MARKSEND_FTPS_TESTS
  if (OverFtp(GetParam())) GTEST_SKIP() << "built without libcurl";
#else
  if (OverFtp(GetParam())) {
    if (const auto missing = test::FtpServer::Missing(ServerKind(GetParam()))) GTEST_SKIP() << *missing;
  }
#endif
  const std::string school = test::ReadFile(test::SourcePath("tests/export/fixtures/school.sql"));
  test::MakeSqliteDatabase(work_ / "a.db", school);
  test::MakeSqliteDatabase(work_ / "b.db",
                           school + "UPDATE RegMSubject SET SubjectName = SubjectName || '" + test::kMarkB +
                               "';\nUPDATE ComMPerson SET LastName = LastName || '" + test::kMarkB + "';\n");
  for (const char* name : {"a", "b"}) {
    std::filesystem::create_directory(work_ / name);
    Export(name);
  }
  std::filesystem::create_directory(host_);
  test::WriteFile(host_ / kRulesName, kSchoolRules);
  StartServer();
}

void SiteUploadFixture::StartServer() {
#ifdef MARKSEND_FTPS_TESTS
  if (OverFtp(GetParam())) ftp_ = std::make_unique<test::FtpServer>(ServerKind(GetParam()), host_);
#endif
}

void SiteUploadFixture::Export(const std::string& school) const {
  db::Connection connection;
  connection.Open(db::OpenSqliteSession(work_ / (school + ".db")));
  test::RecordingHost host;
  host.folder = (work_ / school).string();
  host.inputPage = std::string(web::InputPage());
  host.viewerPage = std::string(web::GradeViewerPage());
  TExportThread(host, connection).Execute();
  ASSERT_EQ(host.Actions("failed"), std::vector<std::string>{}) << school;
}

HostLogin SiteUploadFixture::Login() const {
  HostLogin login;
#ifdef MARKSEND_SFTP_TESTS
  if (sshd_) {
    login.host = "127.0.0.1";
    login.port = sshd_->port();
    login.user = sshd_->user();
    login.keyFile = sshd_->ClientKey();
    login.hostKey = sshd_->HostKeyFingerprint();
    login.folder = host_.string() + "/";
  }
#endif
#ifdef MARKSEND_FTPS_TESTS
  if (ftp_) {
    login.protocol = HostLogin::Protocol::Ftps;
    login.host = "localhost";  // the name the certificate carries
    login.port = ftp_->port();
    login.user = test::FtpServer::User();
    login.password = test::FtpServer::Password();
    login.caFile = ftp_->CaFile();
    login.folder = ftp_->Folder();
  }
#endif
  return login;
}

std::unique_ptr<SitePlace> SiteUploadFixture::Connect(const HostLogin& login) const {
#ifdef MARKSEND_SFTP_TESTS
  if (GetParam() == UploadHost::Sftp) return std::make_unique<SftpHost>(login);
#endif
#ifdef MARKSEND_FTPS_TESTS
  if (OverFtp(GetParam())) return std::make_unique<FtpHost>(login);
#endif
  static_cast<void>(login);
  return std::make_unique<LocalFolder>(host_);
}

std::unique_ptr<SitePlace> SiteUploadFixture::Connect() const { return Connect(Login()); }

void SiteUploadFixture::Publish(const std::string& school) { PublishSite(work_ / school, *Connect()); }

std::map<std::string, std::string> SiteUploadFixture::Expected(const std::string& school) const {
  std::map<std::string, std::string> files = Files(work_ / school);
  files[kRulesName] += "# the school's own line\r\nOptions -Indexes\r\n";  // kept, with CR LF
  files[kLookupIndexName] = Records(files[kLookupIndexName]);
  return files;
}

std::map<std::string, std::string> SiteUploadFixture::HostFiles() const {
  std::map<std::string, std::string> files = Files(host_);
  files[kLookupIndexName] = Records(files[kLookupIndexName]);
  // What the grade viewer keeps beside the pages, not the publisher's.
  files.erase(kSiteSecretName);
  files.erase(std::filesystem::path(kGuessCountSlotsName).begin()->string());
  return files;
}

std::string SiteUploadFixture::LookUp() const {
  const auto r = test::Run("TMPDIR='" + work_.path().string() +
                               "' php -r '$_POST = array(\"ID\" => \"01234\", \"BDate\" => \"05/03/2551\"); "
                               "include \"gradeviewer.php\";'",
                           host_);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

}  // namespace marksend
