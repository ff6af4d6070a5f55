#include "publish/host_connection.h"

#include "base/error.h"
#include "publish/ftp_host.h"
#include "publish/sftp_host.h"

namespace marksend {

std::unique_ptr<SitePlace> ConnectHost(const PublishSettings& settings) {
  if (settings.protocol != PublishSettings::Protocol::Sftp) {
#ifdef MARKSEND_HAVE_CURL
    FtpLogin login;
    login.tls = settings.protocol == PublishSettings::Protocol::Ftps;
    login.host = settings.host;
    login.port = settings.port;
    login.user = settings.user;
    login.password = settings.password;
    login.caFile = settings.caFile;
    login.folder = settings.folder;
    return std::make_unique<FtpHost>(login);
#else
    throw Error("This build of Marksend was made without libcurl and cannot publish over FTPS or FTP.");
#endif
  }
#ifdef MARKSEND_HAVE_LIBSSH
  SftpLogin login;
  login.host = settings.host;
  login.port = settings.port;
  login.user = settings.user;
  login.password = settings.password;
  login.keyFile = settings.keyFile;
  login.hostKey = settings.hostKey;
  login.folder = settings.folder;
  return std::make_unique<SftpHost>(login);
#else
  throw Error("This build of Marksend was made without libssh and cannot publish over SFTP.");
#endif
}

}  // namespace marksend
