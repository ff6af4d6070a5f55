#include "publish/host_connection.h"

#include "base/error.h"
#include "publish/ftp_host.h"
#include "publish/sftp_host.h"

namespace marksend {

std::unique_ptr<SitePlace> ConnectHost(const PublishSettings& settings) {
  if (settings.login.protocol != HostLogin::Protocol::Sftp) {
#ifdef MARKSEND_HAVE_CURL
    return std::make_unique<FtpHost>(settings.login);
#else
    throw Error("This build of Marksend was made without libcurl and cannot publish over FTPS or FTP.");
#endif
  }
#ifdef MARKSEND_HAVE_LIBSSH
  return std::make_unique<SftpHost>(settings.login);
#else
  throw Error("This build of Marksend was made without libssh and cannot publish over SFTP.");
#endif
}

}  // namespace marksend
