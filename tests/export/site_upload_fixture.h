// The upload's tests over each kind of place a site is published to: a local
// folder, OpenSSH's sshd over SFTP, and vsftpd, ProFTPD and Pure-FTPd over
// FTPS, each started by the test on a loopback port with keys or a
// certificate authority made for it, serving the test's host folder. Two
// exports of the fixture school ("a" and "b", told apart by their answers)
// are made once per test. Thread rule: the test's thread, but for Connect
// and Publish, which any thread may call with logins of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "publish/host_login.h"
#include "publish/site_place.h"
#include "support/test_support.h"

// The hosts' tests start sshd and the FTP servers, POSIX programs of this
// machine.
#if defined(MARKSEND_HAVE_LIBSSH) && !defined(_WIN32)
#define MARKSEND_SFTP_TESTS 1
#endif
#if defined(MARKSEND_HAVE_CURL) && !defined(_WIN32)
#define MARKSEND_FTPS_TESTS 1
#endif

namespace marksend {

namespace test {
class SshServer;
class FtpServer;
}  // namespace test

enum class UploadHost { Folder, Sftp, Vsftpd, Proftpd, PureFtpd };

// The host's files, by name.
std::map<std::string, std::string> Files(const std::filesystem::path& folder);

// The name of a host for test names.
std::string UploadHostName(const ::testing::TestParamInfo<UploadHost>& host);

class SiteUploadFixture : public ::testing::TestWithParam<UploadHost> {
 public:
  // The host's own .htaccess, which every publish keeps.
  static inline const std::string kSchoolRules = "# the school's own line\nOptions -Indexes\n";

 protected:
  SiteUploadFixture();
  ~SiteUploadFixture() override;
  void SetUp() override;

  bool OverNetwork() const { return GetParam() != UploadHost::Folder; }
  // The login of the test's server (for a host over the network).
  HostLogin Login() const;
  // The place, over login's connection where the host is over the network.
  std::unique_ptr<SitePlace> Connect(const HostLogin& login) const;
  std::unique_ptr<SitePlace> Connect() const;
  void Publish(const std::string& school);
  // Starts the FTP server of the host, over the host folder.
  void StartServer();

  // The host's files as export school would leave them: the documents and
  // pages byte for byte, the rules with the host's own lines, the index's
  // records (its header is the host's).
  std::map<std::string, std::string> Expected(const std::string& school) const;
  // The host's files, but for what the grade viewer writes beside the pages.
  std::map<std::string, std::string> HostFiles() const;
  // The grade viewer's answer on the host for the fixture's first student.
  std::string LookUp() const;

  test::TempDir work_;
  std::filesystem::path host_ = work_ / "host";
#ifndef _WIN32  // servers of this machine
  std::unique_ptr<test::SshServer> sshd_;
  std::unique_ptr<test::FtpServer> ftp_;
#endif

 private:
  void Export(const std::string& school) const;
};

}  // namespace marksend
