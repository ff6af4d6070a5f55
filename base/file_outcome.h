// What became of one file operation that a caller may answer in more than one
// way (undo, try another way, report): done, or why not in the system's
// words. Thread rule: a value; copy it freely.
#pragma once

#include <string>
#include <utility>

namespace marksend {

class [[nodiscard]] FileOutcome {
 public:
  static FileOutcome Done() { return FileOutcome(true, {}); }
  static FileOutcome Failed(std::string why) { return FileOutcome(false, std::move(why)); }

  bool done() const { return done_; }
  // Empty when done.
  const std::string& why() const { return why_; }

 private:
  FileOutcome(bool done, std::string why) : done_(done), why_(std::move(why)) {}
  bool done_;
  std::string why_;
};

}  // namespace marksend
