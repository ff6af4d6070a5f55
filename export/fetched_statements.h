// The rows fetched ahead for one student's statements, in the order the
// writer sends them: each under its statement's text, packed
// (db/packed_result.h). An export's statements are few texts with other
// numbers in them, so a text is kept as its shape (its pieces around its
// numbers) shared by all students (TextShapes) and its numbers, and a
// result without its columns' names, kept once for each statement
// (ColumnNames); the numbers and the results of a student in a few blocks
// of bytes, as they come, whatever their order: a block is never moved, so
// a student with many results grows without copying them. A result goes
// only to exactly its own text, and only in turn: a statement whose rows
// were not fetched is met by the next one's, which it does not match, and
// runs alone.
// Thread rule: one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.h"

namespace marksend {

// Values kept once each, for many to point at. Thread rule: Share from one
// thread; a value it gave stays as it is, for any thread, as long as the
// object lives.
template <typename T>
class KeptOnce {
 public:
  // The kept value with the same elements as value, added when new;
  // nullptr when too many are kept.
  template <typename R>
  const T* Share(const R& value) {
    for (const T& kept : kept_)
      if (std::ranges::equal(kept, value)) return &kept;
    if (kept_.size() >= kMost) return nullptr;
    return &kept_.emplace_back(std::ranges::begin(value), std::ranges::end(value));
  }

 private:
  static constexpr size_t kMost = 64;
  std::deque<T> kept_;
};

// A statement text's shape: its pieces around its numbers (the digits that
// do not continue a name), one more than the numbers.
using TextShape = std::vector<std::string>;

// The shapes of statement texts, each kept once (thread rule as KeptOnce).
class TextShapes {
 public:
  // Appends the numbers of sql to numbers, each followed by a space, and
  // returns its kept shape; nullptr, numbers as they were, when too many
  // shapes are kept.
  const TextShape* Split(std::string_view sql, std::string& numbers);

 private:
  std::vector<std::string_view> pieces_;  // Split's
  KeptOnce<TextShape> kept_;
};

// The names of results' columns, each list kept once.
using ColumnNames = KeptOnce<std::vector<std::string>>;

// A statement's text as its shared shape and its numbers.
struct StatementText {
  const TextShape* shape = nullptr;  // nullptr: numbers holds the whole text
  std::string numbers;               // as TextShapes::Split writes them

  static StatementText Of(std::string_view sql, TextShapes& shapes);
  // Writes the whole text to sql.
  void WriteTo(std::string& sql) const;
  // Whether sql is the text of shape with numbers.
  static bool Matches(const TextShape* shape, std::string_view numbers, std::string_view sql);
};

class FetchedStatements {
 public:
  // Keeps the result of the statement text, its columns' names shared
  // through names, packing it in packed (the caller's, reused); returns its
  // number among those kept, for Order.
  std::uint32_t Keep(const StatementText& text, const db::ResultSet& result, ColumnNames& names,
                     std::string& packed);

  // Puts the results kept under numbers in the order they are taken in,
  // and gives back the room kept for more; those not named are dropped.
  void Order(const std::vector<std::uint32_t>& numbers);

  // Moves the result of the next statement into out when that statement is
  // sql; false, and nothing taken, when it is not (or none is left).
  bool Take(std::string_view sql, db::ResultSet& out);

  void Clear();
  bool Empty() const { return next_ >= entries_.size(); }
  // About the memory it holds, for budgets.
  size_t Footprint() const;

 private:
  struct Entry {
    const TextShape* shape;
    const std::vector<std::string>* columns;  // nullptr: the names are packed with the result
    const char* at;                           // its text's numbers, in a block
    std::uint32_t numbersSize;                // its result follows them
    std::uint32_t resultSize;
  };
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0, used = 0;
  };
  // Where size more bytes go, in the last block or a new one.
  char* Room(size_t size);
  std::vector<Block> blocks_;
  std::vector<Entry> entries_;
  size_t next_ = 0;  // the next statement to take
};

}  // namespace marksend
