#include "export/fetched_statements.h"

#include "db/packed_result.h"

namespace marksend {

void FetchedStatements::Add(std::string_view sql, const db::ResultSet& result) {
  texts_ += sql;
  db::Pack(result, packed_);
  ends_.push_back({texts_.size(), packed_.size()});
}

void FetchedStatements::AddPacked(std::string_view sql, std::string_view packed) {
  texts_ += sql;
  packed_ += packed;
  ends_.push_back({texts_.size(), packed_.size()});
}

bool FetchedStatements::Take(std::string_view sql, db::ResultSet& out) {
  if (Empty()) return false;
  const size_t textBegin = next_ > 0 ? ends_[next_ - 1].text : 0;
  const std::string_view text = std::string_view(texts_).substr(textBegin, ends_[next_].text - textBegin);
  if (text != sql) return false;
  size_t at = next_ > 0 ? ends_[next_ - 1].result : 0;
  out = db::Unpack(packed_, at);
  if (++next_ == ends_.size()) Clear();
  return true;
}

void FetchedStatements::Compact() {
  texts_.shrink_to_fit();
  packed_.shrink_to_fit();
  ends_.shrink_to_fit();
}

void FetchedStatements::Clear() {
  texts_ = std::string();
  packed_ = std::string();
  ends_ = std::vector<End>();
  next_ = 0;
}

}  // namespace marksend
