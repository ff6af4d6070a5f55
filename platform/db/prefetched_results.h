// Results fetched ahead of the statements that will ask for them: each is
// handed out once, to the first statement with exactly its text (statements
// of the same text in the order they were fetched). Thread rule: one thread
// at a time, like the session that holds it.
#pragma once

#include <list>
#include <string>
#include <unordered_map>

#include "platform/db/session.h"

namespace marksend::db {

class PrefetchedResults {
 public:
  // The kept result stays where it is until it is taken or cleared.
  const ResultSet& Put(const std::string& sql, ResultSet result) {
    return waiting_[sql].emplace_back(std::move(result));
  }

  // Moves the result kept for sql into out; false when none is kept.
  bool Take(const std::string& sql, ResultSet& out) {
    if (waiting_.empty()) return false;
    const auto found = waiting_.find(sql);
    if (found == waiting_.end()) return false;
    out = std::move(found->second.front());
    found->second.pop_front();
    if (found->second.empty()) waiting_.erase(found);
    return true;
  }

  void Clear() { waiting_.clear(); }
  bool Empty() const { return waiting_.empty(); }

 private:
  // A list, not a deque: most texts keep one result, and a deque's first
  // block alone is larger than most results.
  std::unordered_map<std::string, std::list<ResultSet>> waiting_;
};

}  // namespace marksend::db
