// The rows fetched ahead for one student's statements, in the order the
// writer sends them: each under its statement's text, packed
// (db/packed_result.h). An export's statements are few texts with other
// numbers in them, so a text is kept as a beginning (up to its first
// number) shared by all students (TextBeginnings) and the rest; the rests
// and the results each in one run of bytes. A result goes only to exactly
// its own text, and only in turn: a statement whose rows were not fetched is
// met by the next one's, which it does not match, and runs alone.
// Thread rule: one thread at a time.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.h"

namespace marksend {

// The beginnings of statement texts, each kept once. Thread rule: Share
// from one thread; a beginning it gave stays as it is, for any thread, as
// long as the object lives.
class TextBeginnings {
 public:
  // The kept beginning of sql, added when new; nullptr when sql starts with
  // a number or too many beginnings are kept.
  const std::string* Share(std::string_view sql);

 private:
  static constexpr size_t kMost = 64;
  std::deque<std::string> kept_;
};

// A statement's text as a shared beginning (or none) and the rest.
struct StatementText {
  const std::string* beginning = nullptr;
  std::string rest;
  // sql as its kept beginning, shared through beginnings, and its rest.
  static StatementText Of(std::string_view sql, TextBeginnings& beginnings);
  bool Is(std::string_view sql) const;
  // Writes the whole text to sql.
  void WriteTo(std::string& sql) const;
};

class FetchedStatements {
 public:
  // Keeps the packed result of the statement text, after those added before.
  void Add(const StatementText& text, std::string_view packed);

  // Moves the result of the next statement into out when that statement is
  // sql; false, and nothing taken, when it is not (or none is left).
  bool Take(std::string_view sql, db::ResultSet& out);

  // Gives back the room kept for more.
  void Compact();
  void Clear();
  bool Empty() const { return next_ >= entries_.size(); }

 private:
  struct Entry {
    const std::string* beginning;
    size_t restEnd;    // where its text's rest ends in rests_
    size_t resultEnd;  // where its result ends in packed_
  };
  std::string rests_;
  std::string packed_;
  std::vector<Entry> entries_;
  size_t next_ = 0;  // the next statement to take
};

}  // namespace marksend
