// A real Apache 2.4 (Debian's apache2) serving one folder on a free loopback
// port, for tests of what the server hands out. Started by the constructor,
// stopped by the destructor. Configured like Debian's stock server: files
// whose names start with ".ht" are refused whatever the folder allows.
// Thread rule: one thread owns an object.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/server_process.h"
#include "support/test_support.h"

namespace marksend::test {

class ApacheServer {
 public:
  // allowOverride: the AllowOverride value for docroot ("None", "All").
  ApacheServer(const std::filesystem::path& docroot, const std::string& allowOverride);
  ~ApacheServer();
  ApacheServer(const ApacheServer&) = delete;
  ApacheServer& operator=(const ApacheServer&) = delete;

  // "http://127.0.0.1:PORT/"
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string ErrorLog() const;

 private:
  TempDir work_;
  int port_ = 0;
  std::unique_ptr<ServerProcess> server_;  // stopped before work_ goes
};

}  // namespace marksend::test
