#include "bench/apache_load.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "base/error.h"
#include "export/site_files.h"

extern char** environ;

namespace marksend::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kModules = "/usr/lib/apache2/modules";

struct Socket {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  Socket() {
    if (fd < 0) throw Error("Cannot make a socket.");
  }
  ~Socket() { ::close(fd); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  bool Connect(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
};

int FreePort() {
  Socket s;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw Error("Cannot find a free loopback port.");
  return ntohs(address.sin_port);
}

std::string PhpModule() {
  for (const auto& entry : fs::directory_iterator(kModules)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("libphp", 0) == 0 && name.size() > 9 && name.substr(name.size() - 3) == ".so")
      return (name.rfind("libphp7", 0) == 0 ? "php7_module " : "php_module ") + entry.path().string();
  }
  throw Error("No mod_php in " + kModules.string() + " (Debian package libapache2-mod-php).");
}

std::string Config(const fs::path& work, const fs::path& folder, int port, int clients,
                   const std::string& redisUrl) {
  const std::string user = ::geteuid() == 0 ? "User www-data\nGroup www-data\n" : "";
  const std::string workers = std::to_string(clients * 2);
  return "ServerRoot \"" + work.string() +
         "\"\nServerName 127.0.0.1\nListen 127.0.0.1:" + std::to_string(port) + "\nPidFile \"" +
         (work / "httpd.pid").string() + "\"\nDefaultRuntimeDir \"" + work.string() + "\"\nErrorLog \"" +
         (work / "error.log").string() + "\"\nLogLevel warn\n" + user + "LoadModule mpm_prefork_module " +
         (kModules / "mod_mpm_prefork.so").string() + "\nLoadModule authz_core_module " +
         (kModules / "mod_authz_core.so").string() + "\nLoadModule mime_module " +
         (kModules / "mod_mime.so").string() + "\nLoadModule " + PhpModule() +
         (redisUrl.empty() ? ""
                           : "\nLoadModule env_module " + (kModules / "mod_env.so").string() +
                                 "\nSetEnv MARKSEND_REDIS " + redisUrl) +
         "\nStartServers " + std::to_string(clients) + "\nMinSpareServers " + std::to_string(clients) +
         "\nMaxSpareServers " + workers + "\nServerLimit " + workers + "\nMaxRequestWorkers " + workers +
         "\nTypesConfig /etc/mime.types\nDocumentRoot \"" + folder.string() + "\"\n<Directory \"" +
         folder.string() +
         "\">\n  AllowOverride All\n  Require all granted\n</Directory>\n<FilesMatch \"\\.php$\">\n"
         "  SetHandler application/x-httpd-php\n</FilesMatch>\n";
}

// Apache in a process group of its own (prefork signals its whole group on
// shutdown), stopped and waited for when the object goes.
class Apache {
 public:
  explicit Apache(const fs::path& config) {
    std::vector<std::string> argv{"apache2", "-f", config.string(), "-DFOREGROUND"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const int rc = posix_spawnp(&pid_, "apache2", nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
      throw Error(std::string("Cannot run apache2 (Debian package apache2): ") + std::strerror(rc));
  }
  ~Apache() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Apache(const Apache&) = delete;
  Apache& operator=(const Apache&) = delete;
  bool Running() {
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
};

std::string FormValue(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// One POST on a new connection; true for a 200 answer that shows the student.
bool LookUpOnce(int port, const std::string& request, const std::string& shown) {
  Socket s;
  if (!s.Connect(port)) return false;
  for (size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(s.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  std::string answer;
  char buffer[16384];
  for (ssize_t n; (n = ::recv(s.fd, buffer, sizeof buffer, 0)) > 0;)
    answer.append(buffer, static_cast<size_t>(n));
  return answer.rfind("HTTP/1.1 200", 0) == 0 && answer.find(shown) != std::string::npos;
}

}  // namespace

LoadResult MeasureApacheLoad(const fs::path& folder, const std::string& code, const std::string& birth,
                             int clients, int requests, double maxSeconds, const std::string& redisUrl) {
  char pattern[] = "/tmp/marksend-bench-apache-XXXXXX";
  if (!::mkdtemp(pattern)) throw Error("Cannot make a folder for Apache.");
  const fs::path work = pattern;
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } removeWork{work};
  const int port = FreePort();
  std::ofstream(work / "httpd.conf") << Config(work, fs::absolute(folder), port, clients, redisUrl);

  LoadResult result;
  result.clients = clients;
  {
    Apache apache(work / "httpd.conf");
    for (int attempt = 0;; ++attempt) {
      if (Socket().Connect(port)) break;
      if (attempt > 200 || !apache.Running())
        throw Error("Apache did not start; see " + (work / "error.log").string());
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    const std::string body = "ID=" + FormValue(code) + "&BDate=" + FormValue(birth);
    const std::string request = "POST /" + std::string(kGradeViewerPageName) +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    const std::string shown = "เลขประจำตัวนักเรียน: " + code + " ";
    if (!LookUpOnce(port, request, shown))
      throw Error("Apache's grade viewer did not find the student " + code + ".");

    std::atomic<int> next{0}, failures{0}, done{0};
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(maxSeconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&] {
        while (next++ < requests && Clock::now() < deadline) {
          if (!LookUpOnce(port, request, shown)) ++failures;
          ++done;
        }
      });
    }
    for (auto& t : threads) t.join();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.requests = done;
    result.failures = failures;
  }
  return result;
}

}  // namespace marksend::bench
