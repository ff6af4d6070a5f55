// Results fetched ahead of the statements that will ask for them: each is
// handed out once, to the first statement with exactly its text (statements
// of the same text in the order they were fetched).
//
// A window keeps thousands of results, most of one short row, for statements
// of a few long shapes that differ only in their numbers. So each result is
// kept packed (packed_result.h), and a text as the part before its first
// number, shared by every text that starts so, and the rest: the window's
// memory goes to the rows, not to vectors of values and copies of the same
// few hundred bytes. Thread rule: one thread at a time, like the session
// that holds it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "db/session.h"

namespace marksend::db {

class PrefetchedResults {
 public:
  // Keeps a copy of result for sql until it is taken or cleared, and adds
  // to bytes about the memory keeping it costs.
  void Put(std::string_view sql, const ResultSet& result, size_t& bytes);

  // Moves the result kept for sql into out; false when none is kept.
  bool Take(std::string_view sql, ResultSet& out);

  void Clear();
  bool Empty() const { return waiting_.empty(); }

 private:
  static constexpr size_t kMostBeginnings = 256;  // beyond it a text is kept whole

  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // A text as its shared beginning (null when kept whole) and the rest.
  template <class Rest>
  struct BasicKey {
    const std::string* beginning;
    Rest rest;
  };
  using Key = BasicKey<std::string>;
  using KeyView = BasicKey<std::string_view>;
  struct KeyHash {
    using is_transparent = void;
    template <class Rest>
    size_t operator()(const BasicKey<Rest>& key) const {
      return std::hash<std::string_view>{}(key.rest) * 31 + std::hash<const void*>{}(key.beginning);
    }
  };
  struct KeyEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const BasicKey<A>& a, const BasicKey<B>& b) const {
      return a.beginning == b.beginning && std::string_view(a.rest) == std::string_view(b.rest);
    }
  };

  // sql as a key, its beginning shared when known (or, when add, made known).
  KeyView Split(std::string_view sql, bool add);

  std::unordered_set<std::string, TextHash, std::equal_to<>> beginnings_;
  // The results of one text, packed one after the other, in the order put.
  struct Kept {
    std::string packed;
    size_t at = 0;  // where the next to take starts
  };

  std::unordered_map<Key, Kept, KeyHash, KeyEqual> waiting_;
};

}  // namespace marksend::db
