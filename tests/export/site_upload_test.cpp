// A site exported into a local folder, published to another place: a second
// folder, the same folder served by OpenSSH's sshd over SFTP, and by vsftpd,
// ProFTPD and Pure-FTPd over FTPS (site_upload_fixture.h). The files arrive byte
// for byte, a second publish replaces them and keeps the host's own rules,
// look-ups on the host answer from the new export, and every failure leaves
// the host's site as it was with nothing of the run beside it. Over SFTP the
// host's key, over FTPS its certificate and name, are checked before
// anything is sent.
#include "export/site_upload.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "base/error.h"
#include "export/site_files.h"
#include "os/files.h"
#include "os/folder_lock.h"
#include "os/processes.h"
#include "publish/host_lock.h"
#include "publish/lock_holder.h"
#include "publish/site_publisher.h"
#include "site_upload_fixture.h"
#include "support/lookup_answer.h"
#include "support/test_support.h"
#ifndef _WIN32
#include "support/delaying_proxy.h"
#include "support/loopback.h"
#include "support/server_process.h"
#endif
#ifdef MARKSEND_SFTP_TESTS
#include "publish/sftp_host.h"
#include "support/ssh_server.h"
#endif
#ifdef MARKSEND_FTPS_TESTS
#include "publish/ftp_host.h"
#include "support/ftp_server.h"
#endif

namespace marksend {
namespace {

using test::ReadFile;
using test::TempDir;

const std::string kSchoolRules = SiteUploadFixture::kSchoolRules;

class SiteUpload : public SiteUploadFixture {
 protected:
  // Publishes "a", then "b" in a child process killed while it stages (kill
  // 0) or after that many renames: a look-up then answers from one export
  // whole or says the results are being updated, and publishing "a" again
  // (the killed process's lock naming it, so giving way at once) leaves
  // exactly "a" on the host.
  void KillAPublishAndPublishAgain(int kill);

  // The index on the host names the results document on the host (size,
  // time, file number): the grade viewer then trusts it instead of scanning.
  void ExpectIndexNamesTheHostsResults() const {
    const std::string index = ReadFile(host_ / kLookupIndexName);
    const FileStatus results = StatFile(host_ / kResultsName);
    // SFTP and FTP show no file number: 0, which the grade viewer leaves unchecked.
    const std::int64_t inode = OverNetwork() ? 0 : results.inode;
    const std::string named = " " + std::to_string(results.size) + " " + std::to_string(results.mtime) + " " +
                              std::to_string(inode) + " ";
    EXPECT_EQ(index.find("MARKSEND-INDEX 1" + named), 3u) << index.substr(0, index.find('\r'));
  }
};

TEST_P(SiteUpload, FilesArriveWholeAndASecondPublishReplacesThemKeepingTheHostsRules) {
  Publish("a");
  EXPECT_EQ(HostFiles(), Expected("a"));
  ExpectIndexNamesTheHostsResults();
  EXPECT_EQ(test::AnswerSource(LookUp()), "a");

  Publish("b");
  EXPECT_EQ(HostFiles(), Expected("b"));
  ExpectIndexNamesTheHostsResults();
  EXPECT_EQ(test::AnswerSource(LookUp()), "b");
}

// A host (or file system) without hard links: the old files' second names
// are copies made on the host, and the publish goes through as well; also
// for an old document larger than the pieces a file is written in.
TEST_P(SiteUpload, WithoutHardLinksTheOldFilesAreCopiedOnTheHost) {
  std::filesystem::copy(work_ / "a", work_ / "large");
  // A comment after the root element: the document stays well-formed.
  test::WriteFile(work_ / "large" / kResultsName,
                  ReadFile(work_ / "a" / kResultsName) + "<!--" + std::string(600 * 1024, 'x') + "-->\r\n");
  Publish("large");
  SitePublisher::SetFaultHook([](std::string_view step, std::string_view) { return step == "link"; });
  try {
    Publish("b");
  } catch (const Error& e) {
    ADD_FAILURE() << e.what();
  }
  SitePublisher::SetFaultHook(nullptr);
  EXPECT_EQ(HostFiles(), Expected("b"));
  EXPECT_EQ(test::AnswerSource(LookUp()), "b");
}

// Each failure: a clear message, the host's site as it was, nothing of the
// run left on the host (no staged file, no journal, no lock).
TEST_P(SiteUpload, AFailedPublishLeavesTheHostsSiteAsItWas) {
  Publish("a");
  const auto before = Files(host_);
  // Each case publishes a copy of export "b" that arrange may damage; what
  // arrange returns (a lock) is held during the publish.
  struct Case {
    const char* what;
    std::function<std::unique_ptr<FolderLock>(const std::filesystem::path& exported)> arrange;
    SitePublisher::FaultHook hook;
    const char* message;
  };
  const auto nothing = [](const std::filesystem::path&) { return std::unique_ptr<FolderLock>(); };
  const Case cases[] = {
      {"an incomplete export",
       [](const std::filesystem::path& exported) {
         std::filesystem::remove(exported / kResultsName);
         return nullptr;
       },
       nullptr, "holds no complete export"},
      {"a damaged index",
       [](const std::filesystem::path& exported) {
         test::WriteFile(exported / kLookupIndexName, "\xEF\xBB\xBFMARKSEND-INDEX 1 x\r\n");
         return nullptr;
       },
       nullptr, "index of the export is damaged"},
      {"another publish holds the host",
       [this](const std::filesystem::path&) { return std::make_unique<FolderLock>(host_); }, nullptr,
       "is writing into"},
      {"a rename fails after the pages went in", nothing,
       [](std::string_view step, std::string_view name) { return step == "rename" && name == kResultsName; },
       "no file of the site was changed"},
      {"no second name of an old file can be kept", nothing,
       [](std::string_view step, std::string_view name) {
         return (step == "link" || step == "copy") && name == kCatalogueName;
       },
       "no file of the site was changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(work_ / "try");
    std::filesystem::copy(work_ / "b", work_ / "try");
    auto held = c.arrange(work_ / "try");
    SitePublisher::SetFaultHook(c.hook);
    try {
      Publish("try");
      ADD_FAILURE() << "published";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    SitePublisher::SetFaultHook(nullptr);
    held.reset();
    EXPECT_EQ(Files(host_), before);
  }
  // And the next publish goes through.
  Publish("b");
  EXPECT_EQ(HostFiles(), Expected("b"));
}

#ifndef _WIN32  // php -S and curl as the tests' web server and client
// Look-ups through PHP's server (with the project's router) over the host's
// folder, in a loop while the two exports are published over each other:
// every answer is one export's whole, or the notice that the results are
// being updated; never an error, a missing page or a mixed pair.
TEST_P(SiteUpload, LookUpsDuringBackToBackPublishesAreNeverMixed) {
  Publish("a");
  const int port = test::FreeLoopbackPort();
  test::ServerProcess php("php -S",
                          {"php", "-S", "127.0.0.1:" + std::to_string(port), "-t", host_.string(),
                           test::SourcePath("web/router.php").string()},
                          port, work_ / "php.log");
  std::atomic<bool> publishing{true};
  std::atomic<int> lookedUp{0};
  std::map<std::string, int> answers;
  std::thread lookUps([&] {
    // Bounded: at most 400 look-ups, however long the publishes take.
    for (int i = 0; i < 400 && publishing.load(); ++i) {
      const auto r =
          test::Run("curl -s -m 20 -d 'ID=01234&BDate=05/03/2551' http://127.0.0.1:" + std::to_string(port) +
                        "/gradeviewer.php",
                    work_.path());
      ++answers[r.exitCode == 0 ? test::AnswerSource(r.out) : "curl failed: " + r.err];
      ++lookedUp;
    }
  });
  // Until 30 look-ups have run (a folder publishes faster than one look-up),
  // within a bounded number of publishes; an even number, ending with "a".
  for (int round = 0; round < 400 && (round < 6 || lookedUp.load() < 30 || round % 2 != 0); ++round)
    Publish(round % 2 == 0 ? "b" : "a");
  publishing = false;
  lookUps.join();
  int whole = 0;
  for (const auto& [answer, count] : answers) {
    if (answer == "a" || answer == "b")
      whole += count;
    else
      EXPECT_EQ(answer, "updating") << count << " times";
  }
  EXPECT_GE(lookedUp.load(), 30) << "too few look-ups ran during the publishes";
  EXPECT_GE(whole, 1);
  EXPECT_EQ(HostFiles(), Expected("a"));
}
#endif

#ifndef _WIN32
// Fault hooks of the killed publishes below (each runs in a child process,
// or stops the test's sshd): the step after which the publish ends.
int killAfterRenames = 0;
int renamesSeen = 0;
bool KillAfterRenames(std::string_view step, std::string_view) {
  // A host without hard links copies the old files instead.
  if (killAfterRenames == 0 ? step == "link" || step == "copy"
                            : step == "renamed" && ++renamesSeen == killAfterRenames)
    ::raise(SIGKILL);
  return false;
}

void SiteUpload::KillAPublishAndPublishAgain(int kill) {
  SCOPED_TRACE(kill == 0 ? std::string("killed while staging")
                         : "killed after rename " + std::to_string(kill));
  Publish("a");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    killAfterRenames = kill;
    renamesSeen = 0;
    SitePublisher::SetFaultHook(KillAfterRenames);
    try {
      Publish("b");
    } catch (...) {
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  const std::string answer = test::AnswerSource(LookUp());
  EXPECT_TRUE(answer == "a" || answer == "b" || answer == "updating") << answer;
  ASSERT_TRUE(std::filesystem::exists(host_ / FolderLock::kFileName));
  Publish("a");
  EXPECT_EQ(HostFiles(), Expected("a"));
  EXPECT_EQ(test::AnswerSource(LookUp()), "a");
}
#endif

#ifdef MARKSEND_SFTP_TESTS
class SftpHostTest : public SiteUpload {};

// A host whose key is not the pinned one, or any host when none is pinned,
// is refused before a key or password is offered, with the key it showed
// (so that it can be pinned); the host's files stay as they were.
TEST_P(SftpHostTest, AnUnpinnedOrOtherHostKeyIsRefusedBeforeTheLogin) {
  const std::string otherKey = "SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8";
  for (const std::string& pinned : {otherKey, std::string()}) {
    SCOPED_TRACE("pinned: " + pinned);
    HostLogin login = Login();
    login.hostKey = pinned;
    login.keyFile.clear();
    login.password = "never-sent";
    try {
      SftpHost host(login);
      ADD_FAILURE() << "connected";
    } catch (const Error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("showed the key " + sshd_->HostKeyFingerprint()), std::string::npos) << message;
      EXPECT_NE(message.find("nothing was sent"), std::string::npos) << message;
      EXPECT_EQ(message.find("never-sent"), std::string::npos) << message;
    }
  }
  // sshd logs every login attempt (and a client's user name with it).
  const std::string log = sshd_->Log();
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
  EXPECT_EQ(log.find("user " + sshd_->user()), std::string::npos) << log;
  EXPECT_EQ(Files(host_), (std::map<std::string, std::string>{{kRulesName, kSchoolRules}}));
}

// A lock that a killed publish left and nobody rewrote for longer than the
// stale time is taken over; the publish then leaves no lock behind. A host
// folder that is missing is named.
TEST_P(SftpHostTest, AKilledPublishsLockIsTakenOverAndAMissingFolderIsNamed) {
  test::WriteFile(host_ / FolderLock::kFileName, "");
  std::filesystem::last_write_time(
      host_ / FolderLock::kFileName,
      std::filesystem::file_time_type::clock::now() - kHostLockStale - std::chrono::minutes(1));
  Publish("a");
  EXPECT_EQ(HostFiles(), Expected("a"));

  HostLogin login = Login();
  login.folder = (host_ / "absent").string() + "/";
  try {
    SftpHost host(login);
    ADD_FAILURE() << "connected";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("absent/ is not there"), std::string::npos) << e.what();
  }
}

std::unique_ptr<test::DelayingProxy>* connectionToCut = nullptr;
bool CutTheConnectionAtFirstLink(std::string_view step, std::string_view) {
  if (step == "link" && connectionToCut != nullptr) connectionToCut->reset();
  return false;
}

// The publish killed at each point (while it stages, and after each of its
// renames), and its connection cut while it uploads (the server or the
// network gone; a proxy between them is stopped): the run ends
// badly, a look-up then answers from one export whole (or says the results
// are being updated), and the next publish puts the old site back before it
// publishes, leaving nothing else on the host. A killed process's lock gives
// way at once; that of a process still running (the cut connection's) once
// it has aged past the stale time.
TEST_P(SftpHostTest, AKilledPublishOrServerLeavesTheSiteWholeAndTheNextPublishIsClean) {
  const auto ageLock = [this] {
    std::filesystem::last_write_time(
        host_ / FolderLock::kFileName,
        std::filesystem::file_time_type::clock::now() - kHostLockStale - std::chrono::minutes(1));
  };
  for (int kill = 0; kill <= 6; ++kill) KillAPublishAndPublishAgain(kill);

  auto proxy = std::make_unique<test::DelayingProxy>(sshd_->port(), std::chrono::microseconds(0));
  connectionToCut = &proxy;
  SitePublisher::SetFaultHook(CutTheConnectionAtFirstLink);
  try {
    HostLogin login = Login();
    login.port = proxy->port();
    SftpHost host(login);
    PublishSite(work_ / "b", host);
    ADD_FAILURE() << "published without a connection";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("no file of the site was changed"), std::string::npos) << e.what();
  }
  SitePublisher::SetFaultHook(nullptr);
  connectionToCut = nullptr;
  EXPECT_EQ(test::AnswerSource(LookUp()), "a");
  ageLock();
  Publish("b");
  EXPECT_EQ(HostFiles(), Expected("b"));
}

// A password login: sshd (started here, with password logins on) checks the
// password of a user made for the test, who owns the host folder. Needs root
// to make the user (idempotently; its password is set anew each time).
TEST_P(SftpHostTest, APasswordLogsInAndAWrongOneIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "making the test's user needs root";
  const std::string user = "marksend-sftp-test";
  const std::string password = "pw-" + std::to_string(::getpid());
  ASSERT_EQ(test::Run("(getent passwd " + user +
                          " >/dev/null || useradd --system --no-create-home --shell "
                          "/usr/sbin/nologin " +
                          user + ")",
                      work_.path())
                .exitCode,
            0);
  ASSERT_EQ(test::Run("(echo '" + user + ":" + password + "' | chpasswd)", work_.path()).exitCode, 0);
  std::filesystem::permissions(work_.path(), std::filesystem::perms(0755));
  ASSERT_EQ(test::Run("chown -R " + user + " host", work_.path()).exitCode, 0);
  ASSERT_EQ(test::Run("ssh-keygen -q -t ed25519 -N '' -f password_host_key", work_.path()).exitCode, 0);
  const test::RunResult listed = test::Run("ssh-keygen -l -f password_host_key.pub", work_.path());
  const std::string fingerprint = listed.out.substr(listed.out.find("SHA256:"), 50);
  const int port = test::FreeLoopbackPort();
  test::WriteFile(work_ / "password_sshd_config",
                  "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " +
                      (work_ / "password_host_key").string() + "\nPidFile " +
                      (work_ / "password_sshd.pid").string() +
                      "\nUsePAM no\nPasswordAuthentication yes\nPubkeyAuthentication no\n"
                      "KbdInteractiveAuthentication no\nAllowUsers " +
                      user + "\nSubsystem sftp internal-sftp\nForceCommand internal-sftp\n");
  const test::ServerProcess sshd(
      "sshd", {"/usr/sbin/sshd", "-D", "-e", "-f", (work_ / "password_sshd_config").string()}, port,
      work_ / "password_sshd.log");
  HostLogin login;
  login.host = "127.0.0.1";
  login.port = port;
  login.user = user;
  login.password = password;
  login.hostKey = fingerprint;
  login.folder = host_.string() + "/";
  try {
    SftpHost host(login);
    PublishSite(work_ / "a", host);
  } catch (const Error& e) {
    ADD_FAILURE() << e.what() << "\n" << test::ReadFile(work_ / "password_sshd.log");
  }
  EXPECT_EQ(HostFiles(), Expected("a"));

  login.password = "wrong";
  try {
    SftpHost host(login);
    ADD_FAILURE() << "logged in with a wrong password";
  } catch (const HostUnavailable& e) {
    EXPECT_NE(std::string(e.what()).find("refused the login with the password"), std::string::npos)
        << e.what();
    EXPECT_EQ(std::string(e.what()).find("wrong"), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Sshd, SftpHostTest, ::testing::Values(UploadHost::Sftp));
#endif

#ifdef MARKSEND_FTPS_TESTS
class FtpsHostTest : public SiteUpload {};

std::unique_ptr<test::FtpServer>* serverToStop = nullptr;
bool StopTheServerAtFirstLink(std::string_view step, std::string_view) {
  if (step == "link" && serverToStop != nullptr) serverToStop->reset();
  return false;
}

// Each login that must not go through: the certificate of another authority,
// a host name the certificate does not carry, a wrong password, a missing
// folder. The first two end before the user or password is sent; none says
// the password.
TEST_P(FtpsHostTest, AnUnverifiedHostOrAWrongLoginIsRefusedWithoutSayingThePassword) {
  struct Case {
    const char* what;
    std::function<void(HostLogin&)> change;
    bool unavailable;  // HostUnavailable, else Error
    const char* message;
  };
  const Case cases[] = {
      {"another authority", [this](HostLogin& l) { l.caFile = ftp_->OtherCaFile(); }, true,
       "could not be verified"},
      {"another host name", [](HostLogin& l) { l.host = "127.0.0.1"; }, true, "could not be verified"},
      {"a wrong password", [](HostLogin& l) { l.password = "wrong-password"; }, true,
       "refused the login with the password"},
      {"a missing folder", [](HostLogin& l) { l.folder = "/absent/"; }, false, "/absent/ is not there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostLogin login = Login();
    c.change(login);
    const std::size_t logged = ftp_->Log().size();
    try {
      FtpHost host(login);
      ADD_FAILURE() << "connected";
    } catch (const HostUnavailable& e) {
      EXPECT_TRUE(c.unavailable) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find(login.password.Text()), std::string::npos) << e.what();
    } catch (const Error& e) {
      EXPECT_FALSE(c.unavailable) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    if (std::string(c.message) == "could not be verified") {
      const std::string log = ftp_->Log().substr(logged);
      EXPECT_EQ(log.find("USER"), std::string::npos) << log;
      EXPECT_EQ(log.find("PASS"), std::string::npos) << log;
    }
  }
  EXPECT_EQ(Files(host_), (std::map<std::string, std::string>{{kRulesName, kSchoolRules}}));
}

// The server makes files owner-only (its umask 077): the published ones are
// put in place readable by the web server, and one whose mode the school
// set keeps it.
TEST_P(FtpsHostTest, FilesAreReadableByTheWebServerUnlessTheSchoolSetAnotherMode) {
  Publish("a");
  std::filesystem::permissions(host_ / kResultsName, std::filesystem::perms(0640));
  Publish("b");
  EXPECT_EQ(HostFiles(), Expected("b"));
  for (const auto& name : SiteFileNames()) {
    const auto mode = std::filesystem::status(host_ / name).permissions() & std::filesystem::perms::all;
    EXPECT_EQ(mode, std::filesystem::perms(name == kResultsName ? 0640 : 0644)) << name;
  }
}

// The lock is a folder (FTP makes no file exclusively) naming its holder: one
// whose holder was a process of this machine that has ended gives way at
// once, one that nobody rewrote for the stale time too, and one freshly
// rewritten by a running process does not.
TEST_P(FtpsHostTest, AKilledPublishsLockGivesWayAndALiveOneDoesNot) {
  const std::filesystem::path lock = host_ / FolderLock::kFileName;
  const auto hold = [&](const std::string& holder, std::chrono::minutes age) {
    std::filesystem::create_directory(lock);
    test::WriteFile(lock / HostLock::kHolderName, holder);
    std::filesystem::last_write_time(lock / HostLock::kHolderName,
                                     std::filesystem::file_time_type::clock::now() - age);
    test::Run("chown -R " + test::FtpServer::User() + " '" + lock.string() + "'", work_.path());
  };
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  hold(MachineName() + " " + std::to_string(ended) + "\n", std::chrono::minutes(0));
  Publish("a");
  EXPECT_EQ(HostFiles(), Expected("a"));
  EXPECT_FALSE(std::filesystem::exists(lock));

  hold("another-machine 1\n", kHostLockStale + std::chrono::minutes(1));
  Publish("b");
  EXPECT_EQ(HostFiles(), Expected("b"));

  hold("another-machine 1\n", std::chrono::minutes(0));
  try {
    Publish("a");
    ADD_FAILURE() << "published beside a live lock";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("is writing into"), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(lock);
  EXPECT_EQ(HostFiles(), Expected("b"));
}

// The publish killed while it stages and after its first and last renames,
// and the server stopped under it:
// the run ends badly, a look-up then answers from one export whole (or says
// the results are being updated), and the next publish (the killed
// process's lock folder giving way at once) puts the old site back before
// it publishes, leaving nothing else on the host.
TEST_P(FtpsHostTest, AKilledPublishOrServerLeavesTheSiteWholeAndTheNextPublishIsClean) {
  for (int kill : {0, 1, 6}) KillAPublishAndPublishAgain(kill);

  // The server gone (vsftpd stopped, its connections with it) once the files
  // are staged: the run fails, the site stays whole, and a publish to the
  // server started again is clean once the lock of this still-running
  // process has aged past the stale time.
  serverToStop = &ftp_;
  SitePublisher::SetFaultHook(StopTheServerAtFirstLink);
  try {
    Publish("b");
    ADD_FAILURE() << "published without a server";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("no file of the site was changed"), std::string::npos) << e.what();
  }
  SitePublisher::SetFaultHook(nullptr);
  serverToStop = nullptr;
  EXPECT_EQ(test::AnswerSource(LookUp()), "a");
  ftp_ = std::make_unique<test::FtpServer>(host_);
  std::filesystem::last_write_time(
      host_ / FolderLock::kFileName / HostLock::kHolderName,
      std::filesystem::file_time_type::clock::now() - kHostLockStale - std::chrono::minutes(1));
  Publish("b");
  EXPECT_EQ(HostFiles(), Expected("b"));
}

// vsftpd's TLS defaults (every data connection must resume the control
// connection's session) hold under TLS 1.2 as under 1.3: publishes one after
// another over the same server all go through.
TEST_P(FtpsHostTest, VsftpdsTlsDefaultsHoldUnderTls12Too) {
  const test::FtpServer tls12(test::FtpServer::Kind::VsftpdTls12, host_);
  HostLogin login = Login();
  login.port = tls12.port();
  login.caFile = tls12.CaFile();
  for (const char* school : {"a", "b", "a", "b"}) {
    SCOPED_TRACE(school);
    try {
      PublishSite(work_ / school, *Connect(login));
    } catch (const Error& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(HostFiles(), Expected(school));
  }
}

INSTANTIATE_TEST_SUITE_P(Vsftpd, FtpsHostTest, ::testing::Values(UploadHost::Vsftpd));
#endif

INSTANTIATE_TEST_SUITE_P(Hosts, SiteUpload,
                         ::testing::Values(UploadHost::Folder, UploadHost::Sftp, UploadHost::Vsftpd,
                                           UploadHost::Proftpd, UploadHost::PureFtpd),
                         UploadHostName);

}  // namespace
}  // namespace marksend
