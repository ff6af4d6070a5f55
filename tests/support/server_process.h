// A server program of this machine run as a child on a loopback port, for
// the tests: started by the constructor, which returns once the port accepts
// connections, and stopped by the destructor (its whole process group, so
// workers it forked go with it). Its output goes to a log file.
// Thread rule: one thread owns an object.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace marksend::test {

class ServerProcess {
 public:
  // argv[0] is looked up in PATH; name is used in messages; cwd, when given,
  // is the server's working folder.
  ServerProcess(const std::string& name, const std::vector<std::string>& argv, int port,
                const std::filesystem::path& log, const std::filesystem::path& cwd = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  std::string Log() const;

 private:
  void Stop();

  std::string name_;
  int port_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
};

}  // namespace marksend::test
