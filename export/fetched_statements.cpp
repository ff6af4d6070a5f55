#include "export/fetched_statements.h"

#include "db/packed_result.h"

namespace marksend {

namespace {

// Where the first number of sql starts (a digit that does not continue a
// name), or its end. Only how much is shared depends on it, never a match.
size_t BeginningLength(std::string_view sql) {
  for (size_t k = 1; k < sql.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(sql[k]);
    if (c < '0' || c > '9') continue;
    const unsigned char before = static_cast<unsigned char>(sql[k - 1]);
    const bool inName = before >= 0x80 || before == '_' || before == '.' ||
                        (before >= '0' && before <= '9') ||
                        ((before | 0x20) >= 'a' && (before | 0x20) <= 'z');
    if (!inName) return k;
  }
  return sql.size();
}

}  // namespace

const std::string* TextBeginnings::Share(std::string_view sql) {
  const std::string_view beginning = sql.substr(0, BeginningLength(sql));
  if (beginning.empty()) return nullptr;
  for (const std::string& kept : kept_)
    if (kept == beginning) return &kept;
  if (kept_.size() >= kMost) return nullptr;
  return &kept_.emplace_back(beginning);
}

StatementText StatementText::Of(std::string_view sql, TextBeginnings& beginnings) {
  StatementText text;
  text.beginning = beginnings.Share(sql);
  text.rest.assign(sql.substr(text.beginning ? text.beginning->size() : 0));
  return text;
}

void StatementText::WriteTo(std::string& sql) const {
  if (beginning)
    sql.assign(*beginning).append(rest);
  else
    sql.assign(rest);
}

bool StatementText::Is(std::string_view sql) const {
  if (beginning) {
    if (sql.substr(0, beginning->size()) != *beginning) return false;
    sql.remove_prefix(beginning->size());
  }
  return sql == rest;
}

void FetchedStatements::Add(const StatementText& text, std::string_view packed) {
  rests_ += text.rest;
  packed_ += packed;
  entries_.push_back({text.beginning, rests_.size(), packed_.size()});
}

bool FetchedStatements::Take(std::string_view sql, db::ResultSet& out) {
  if (Empty()) return false;
  const Entry& entry = entries_[next_];
  const size_t restBegin = next_ > 0 ? entries_[next_ - 1].restEnd : 0;
  if (entry.beginning) {
    if (sql.substr(0, entry.beginning->size()) != *entry.beginning) return false;
    sql.remove_prefix(entry.beginning->size());
  }
  if (sql != std::string_view(rests_).substr(restBegin, entry.restEnd - restBegin)) return false;
  size_t at = next_ > 0 ? entries_[next_ - 1].resultEnd : 0;
  out = db::Unpack(packed_, at);
  if (++next_ == entries_.size()) Clear();
  return true;
}

void FetchedStatements::Compact() {
  rests_.shrink_to_fit();
  packed_.shrink_to_fit();
  entries_.shrink_to_fit();
}

void FetchedStatements::Clear() {
  // Swapped with empty ones: assigning an empty string keeps the room.
  std::string().swap(rests_);
  std::string().swap(packed_);
  std::vector<Entry>().swap(entries_);
  next_ = 0;
}

}  // namespace marksend
