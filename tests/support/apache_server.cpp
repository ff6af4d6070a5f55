#include "support/apache_server.h"

#include <unistd.h>

#include <vector>

#include "support/loopback.h"

namespace marksend::test {

namespace {

constexpr const char* kModules = "/usr/lib/apache2/modules";

}  // namespace

ApacheServer::ApacheServer(const std::filesystem::path& docroot, const std::string& allowOverride)
    : port_(FreeLoopbackPort()) {
  const std::string work = work_.path().string();
  // As root Apache must hand its children to an unprivileged user.
  const std::string user = geteuid() == 0 ? "User www-data\nGroup www-data\n" : "";
  const std::string modules = kModules;
  WriteFile(work_ / "httpd.conf",
            "ServerRoot \"" + work + "\"\nServerName 127.0.0.1\nListen 127.0.0.1:" + std::to_string(port_) +
                "\nPidFile \"" + work + "/httpd.pid\"\nDefaultRuntimeDir \"" + work + "\"\nErrorLog \"" +
                work + "/error.log\"\nLogLevel warn\n" + user + "LoadModule mpm_prefork_module " + modules +
                "/mod_mpm_prefork.so\n" + "LoadModule authn_core_module " + modules + "/mod_authn_core.so\n" +
                "LoadModule authz_core_module " + modules + "/mod_authz_core.so\n" +
                "LoadModule mime_module " + modules + "/mod_mime.so\n" + "LoadModule rewrite_module " +
                modules + "/mod_rewrite.so\n" +
                "StartServers 1\nMinSpareServers 1\nMaxSpareServers 2\nTypesConfig /etc/mime.types\n"
                "DocumentRoot \"" +
                docroot.string() +
                "\"\n"
                "<Directory />\n  AllowOverride None\n  Require all denied\n</Directory>\n"
                "<Directory \"" +
                docroot.string() + "\">\n  AllowOverride " + allowOverride +
                "\n  Require all granted\n</Directory>\n"
                "AccessFileName .htaccess\n"
                "<FilesMatch \"^\\.ht\">\n  Require all denied\n</FilesMatch>\n");
  server_ = std::make_unique<ServerProcess>(
      "apache2", std::vector<std::string>{"apache2", "-f", (work_ / "httpd.conf").string(), "-DFOREGROUND"},
      port_, work_ / "apache2.out");
}

ApacheServer::~ApacheServer() = default;

std::string ApacheServer::ErrorLog() const {
  std::error_code ec;
  return std::filesystem::exists(work_ / "error.log", ec) ? ReadFile(work_ / "error.log") : "";
}

}  // namespace marksend::test
