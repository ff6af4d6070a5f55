// A stand-in for SQL Server's login step, for testing what an ODBC driver
// (FreeTDS) sends: it listens on a free loopback port, answers the pre-login
// packet without encryption, decodes the LOGIN7 packet that follows (the
// password is de-obfuscated: XOR 0xA5, then the nibbles swapped back) and
// closes the connection, so the driver's connect fails after sending it.
// It is no server: nothing after the login is spoken. Each accepted
// connection is served on the listener's own thread, which stops when the
// object goes. Thread rule: Logins may be called from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace marksend::test {

class TdsLoginListener {
 public:
  struct Login {
    std::string user;
    std::string password;
    std::string database;
    std::string server;
  };

  TdsLoginListener();
  ~TdsLoginListener();
  TdsLoginListener(const TdsLoginListener&) = delete;
  TdsLoginListener& operator=(const TdsLoginListener&) = delete;

  int port() const { return port_; }
  // The logins received so far, in order (UTF-8).
  std::vector<Login> Logins();

 private:
  void Serve();
  void ServeOne(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Login> logins_;
  std::thread thread_;
};

}  // namespace marksend::test
