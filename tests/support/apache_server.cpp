#include "support/apache_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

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
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot start apache2");
  if (pid_ == 0) {
    setpgid(0, 0);
    const std::string conf = (work_ / "httpd.conf").string();
    execlp("apache2", "apache2", "-f", conf.c_str(), "-DFOREGROUND", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!AcceptsOnLoopback(port_)) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("apache2 ended at once: " + ErrorLog());
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      throw std::runtime_error("apache2 did not start listening: " + ErrorLog());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ApacheServer::~ApacheServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(-pid_, SIGKILL);  // children left by a parent that did not wait for them
}

std::string ApacheServer::ErrorLog() const {
  std::error_code ec;
  return std::filesystem::exists(work_ / "error.log", ec) ? ReadFile(work_ / "error.log") : "";
}

}  // namespace marksend::test
