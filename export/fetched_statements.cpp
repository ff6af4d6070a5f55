#include "export/fetched_statements.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/error.h"
#include "db/packed_result.h"

namespace marksend {

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Whether a digit after c continues a name (or a number) rather than
// starting a number. Only how much is shared depends on it, never a match.
bool ContinuesName(unsigned char c) {
  return c >= 0x80 || c == '_' || c == '.' || IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// Whether text starts with prefix; if so, moves text past it.
bool Consume(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

const TextShape* TextShapes::Split(std::string_view sql, std::string& numbers) {
  const size_t numbersBefore = numbers.size();
  pieces_.clear();
  size_t piece = 0;
  for (size_t k = 0; k < sql.size();) {
    const auto c = static_cast<unsigned char>(sql[k]);
    if (!IsDigit(c) || (k > 0 && ContinuesName(static_cast<unsigned char>(sql[k - 1])))) {
      ++k;
      continue;
    }
    size_t end = k + 1;
    while (end < sql.size() && IsDigit(static_cast<unsigned char>(sql[end]))) ++end;
    pieces_.push_back(sql.substr(piece, k - piece));
    numbers.append(sql.substr(k, end - k)).push_back(' ');
    piece = k = end;
  }
  pieces_.push_back(sql.substr(piece));
  const TextShape* shape = kept_.Share(pieces_);
  if (!shape) numbers.resize(numbersBefore);
  return shape;
}

StatementText StatementText::Of(std::string_view sql, TextShapes& shapes) {
  StatementText text;
  text.shape = shapes.Split(sql, text.numbers);
  if (!text.shape) text.numbers.assign(sql);
  return text;
}

namespace {

// Hands each piece of the text of shape with numbers to piece, in turn,
// while it returns true; whether it did to the end (numbers all used).
template <typename Piece>
bool EachPiece(const TextShape& shape, std::string_view numbers, Piece piece) {
  for (size_t k = 0; k < shape.size(); ++k) {
    if (!piece(std::string_view(shape[k]))) return false;
    if (k + 1 == shape.size()) break;
    const size_t space = numbers.find(' ');
    if (space == std::string_view::npos || !piece(numbers.substr(0, space))) return false;
    numbers.remove_prefix(space + 1);
  }
  return numbers.empty();
}

}  // namespace

void StatementText::WriteTo(std::string& sql) const {
  if (!shape) {
    sql.assign(numbers);
    return;
  }
  sql.clear();
  EachPiece(*shape, numbers, [&sql](std::string_view piece) {
    sql.append(piece);
    return true;
  });
}

bool StatementText::Matches(const TextShape* shape, std::string_view numbers, std::string_view sql) {
  if (!shape) return sql == numbers;
  return EachPiece(*shape, numbers, [&sql](std::string_view piece) { return Consume(sql, piece); }) &&
         sql.empty();
}

std::uint32_t FetchedStatements::Keep(const StatementText& text, const db::ResultSet& result,
                                      ColumnNames& names, std::string& packed) {
  const std::vector<std::string>* columns = names.Share(result.columns);
  packed.assign(text.numbers);
  db::Pack(result, packed, columns == nullptr);
  // Within the fetching budget a result stays far below this.
  if (packed.size() > std::numeric_limits<std::uint32_t>::max())
    throw Error("a statement's result is too large to fetch ahead");
  char* at = Room(packed.size());
  std::memcpy(at, packed.data(), packed.size());
  const auto numbersSize = static_cast<std::uint32_t>(text.numbers.size());
  entries_.push_back(
      {text.shape, columns, at, numbersSize, static_cast<std::uint32_t>(packed.size() - numbersSize)});
  return static_cast<std::uint32_t>(entries_.size() - 1);
}

char* FetchedStatements::Room(size_t size) {
  // Blocks double from 1 KiB up to 64 KiB: a few for most students, and
  // little room left over for one with many results.
  constexpr size_t kFirstBlock = 1024, kLargestBlock = 64 * 1024;
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < size) {
    const size_t grown = blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().size, kLargestBlock);
    Block block;
    block.size = std::max(size, grown);
    block.bytes = std::make_unique_for_overwrite<char[]>(block.size);
    blocks_.push_back(std::move(block));
  }
  Block& last = blocks_.back();
  char* at = last.bytes.get() + last.used;
  last.used += size;
  return at;
}

void FetchedStatements::Order(const std::vector<std::uint32_t>& numbers) {
  std::vector<Entry> ordered;
  ordered.reserve(numbers.size());
  size_t bytes = 0;
  for (const std::uint32_t k : numbers) {
    ordered.push_back(entries_[k]);
    bytes += size_t{entries_[k].numbersSize} + entries_[k].resultSize;
  }
  entries_.swap(ordered);
  next_ = 0;
  // A small student's results go into one block of their size; a large
  // one's stay where they are rather than be held twice while copied.
  constexpr size_t kMostCopied = 64 * 1024;
  if (bytes > kMostCopied || (blocks_.size() == 1 && blocks_[0].used == blocks_[0].size)) return;
  Block block;
  block.size = block.used = bytes;
  block.bytes = std::make_unique_for_overwrite<char[]>(bytes);
  char* to = block.bytes.get();
  for (Entry& entry : entries_) {
    const size_t size = size_t{entry.numbersSize} + entry.resultSize;
    std::memcpy(to, entry.at, size);
    entry.at = to;
    to += size;
  }
  blocks_.clear();
  if (bytes > 0) blocks_.push_back(std::move(block));
  blocks_.shrink_to_fit();
}

bool FetchedStatements::Take(std::string_view sql, db::ResultSet& out) {
  if (Empty()) return false;
  const Entry& entry = entries_[next_];
  if (!StatementText::Matches(entry.shape, std::string_view(entry.at, entry.numbersSize), sql)) return false;
  size_t at = 0;
  out = db::Unpack(std::string_view(entry.at + entry.numbersSize, entry.resultSize), at, entry.columns);
  if (++next_ == entries_.size()) Clear();
  return true;
}

size_t FetchedStatements::Footprint() const {
  // Each block counts with what the heap keeps beside it.
  constexpr size_t kBlockBytes = 16;
  size_t bytes = entries_.capacity() * sizeof(Entry) + blocks_.capacity() * sizeof(Block) + 2 * kBlockBytes;
  for (const Block& block : blocks_) bytes += block.size + kBlockBytes;
  return bytes;
}

void FetchedStatements::Clear() {
  // Swapped with empty ones: clear() keeps the room.
  std::vector<Block>().swap(blocks_);
  std::vector<Entry>().swap(entries_);
  next_ = 0;
}

}  // namespace marksend
