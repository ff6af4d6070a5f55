#include "db/odbc/prefetched_results.h"

#include "db/odbc/packed_result.h"

namespace marksend::db {

namespace {

constexpr size_t kEntryBytes = 112;  // about what a map entry costs besides its key's and results' bytes

// Where the first number of sql starts (a digit that does not continue a
// name), or its end. Only how much is shared depends on it, never a match.
size_t BeginningLength(std::string_view sql) {
  for (size_t k = 0; k < sql.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(sql[k]);
    if (c < '0' || c > '9' || k == 0) continue;
    const unsigned char before = static_cast<unsigned char>(sql[k - 1]);
    const bool inName = before >= 0x80 || before == '_' || before == '.' ||
                        (before >= '0' && before <= '9') ||
                        ((before | 0x20) >= 'a' && (before | 0x20) <= 'z');
    if (!inName) return k;
  }
  return sql.size();
}

}  // namespace

PrefetchedResults::KeyView PrefetchedResults::Split(std::string_view sql, bool add) {
  const size_t length = BeginningLength(sql);
  const std::string_view beginning = sql.substr(0, length);
  auto found = beginnings_.find(beginning);
  if (found == beginnings_.end() && add && beginnings_.size() < kMostBeginnings)
    found = beginnings_.emplace(beginning).first;
  if (found == beginnings_.end()) return {nullptr, sql};
  return {&*found, sql.substr(length)};
}

void PrefetchedResults::Put(std::string_view sql, const ResultSet& result, size_t& bytes) {
  const KeyView key = Split(sql, true);
  auto found = waiting_.find(key);
  const bool added = found == waiting_.end();
  if (added) found = waiting_.try_emplace(Key{key.beginning, std::string(key.rest)}).first;
  std::string& packed = found->second.packed;
  const size_t before = packed.capacity();
  Pack(result, packed);
  packed.shrink_to_fit();
  bytes += packed.capacity() - before + (added ? found->first.rest.capacity() + kEntryBytes : 0);
}

bool PrefetchedResults::Take(std::string_view sql, ResultSet& out) {
  if (waiting_.empty()) return false;
  const auto found = waiting_.find(Split(sql, false));
  if (found == waiting_.end()) return false;
  Kept& kept = found->second;
  out = Unpack(kept.packed, kept.at);
  if (kept.at >= kept.packed.size()) waiting_.erase(found);
  return true;
}

void PrefetchedResults::Clear() {
  waiting_.clear();
  // The few beginnings of an export's statements are kept from window to
  // window; a session whose texts vary more starts again.
  if (beginnings_.size() >= kMostBeginnings) beginnings_.clear();
}

}  // namespace marksend::db
