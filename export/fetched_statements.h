// The rows fetched ahead for one student's statements, in the order the
// writer sends them: each under its statement's text, packed
// (db/packed_result.h), texts and results each in one run of bytes, so a
// window of thousands of results of one short row costs little more than
// their text. A result goes only to exactly its own text, and only in turn:
// a statement whose rows were not fetched is met by the next one's, which
// it does not match, and runs alone. Thread rule: one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.h"

namespace marksend {

class FetchedStatements {
 public:
  // Keeps result for sql, after those added before; AddPacked takes it
  // packed already.
  void Add(std::string_view sql, const db::ResultSet& result);
  void AddPacked(std::string_view sql, std::string_view packed);

  // Moves the result of the next statement into out when that statement is
  // sql; false, and nothing taken, when it is not (or none is left).
  bool Take(std::string_view sql, db::ResultSet& out);

  // Gives back the room kept for more.
  void Compact();
  void Clear();
  bool Empty() const { return next_ >= ends_.size(); }
  // About the memory held.
  size_t Bytes() const { return texts_.capacity() + packed_.capacity() + ends_.capacity() * sizeof(End); }

 private:
  struct End {
    size_t text;    // where the statement's text ends in texts_
    size_t result;  // where its result ends in packed_
  };
  std::string texts_;
  std::string packed_;
  std::vector<End> ends_;
  size_t next_ = 0;  // the next statement to take
};

}  // namespace marksend
