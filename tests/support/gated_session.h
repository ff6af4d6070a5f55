// A database session that holds every statement until the test lets it
// through, so that a test can act while an export is surely under way.
// Gate is thread-safe; GatedSession runs on the worker's thread.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "db/connection.h"
#include "db/session.h"

namespace marksend::test {

// Holds every statement that reaches it until Open is called.
class Gate {
 public:
  void Open();
  void Pass();          // waits while the gate is closed
  int Waiting() const;  // statements held right now
  int Arrived() const;  // statements that reached the gate so far

 private:
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  int waiting_ = 0;
  int arrived_ = 0;
};

// A session that passes each statement through the gate, then runs it on a
// real SQLite connection.
class GatedSession : public db::Session {
 public:
  GatedSession(std::shared_ptr<Gate> gate, const std::filesystem::path& database);
  db::ResultSet Execute(const std::string& sql) override;

 private:
  std::shared_ptr<Gate> gate_;
  db::Connection inner_;
};

}  // namespace marksend::test
