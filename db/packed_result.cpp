#include "db/packed_result.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace marksend::db {

namespace {

// One byte before each value says which kind it is.
enum Kind : unsigned char { kNull, kInteger, kFloat, kText, kDate };

void PutCount(std::uint64_t n, std::string& out) {
  while (n >= 0x80) {
    out += static_cast<char>((n & 0x7f) | 0x80);
    n >>= 7;
  }
  out += static_cast<char>(n);
}

std::uint64_t GetCount(std::string_view in, size_t& at) {
  std::uint64_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(in[at++]);
    n |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) return n;
  }
}

// Signed numbers as counts, small ones of either sign in few bytes.
void PutSigned(std::int64_t n, std::string& out) {
  PutCount((static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63), out);
}

std::int64_t GetSigned(std::string_view in, size_t& at) {
  const std::uint64_t n = GetCount(in, at);
  return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
}

void PutText(std::string_view text, std::string& out) {
  PutCount(text.size(), out);
  out += text;
}

std::string GetText(std::string_view in, size_t& at) {
  const size_t size = static_cast<size_t>(GetCount(in, at));
  std::string text(in.substr(at, size));
  at += size;
  return text;
}

}  // namespace

void Pack(const ResultSet& result, std::string& packed, bool names) {
  if (names) {
    PutCount(result.columns.size(), packed);
    for (const std::string& name : result.columns) PutText(name, packed);
  }
  PutCount(result.cells.size(), packed);
  for (const Value& cell : result.cells) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, Null>) {
            packed += static_cast<char>(kNull);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            packed += static_cast<char>(kInteger);
            PutSigned(v, packed);
          } else if constexpr (std::is_same_v<T, double>) {
            packed += static_cast<char>(kFloat);
            char bytes[sizeof v];
            std::memcpy(bytes, &v, sizeof v);
            packed.append(bytes, sizeof bytes);
          } else if constexpr (std::is_same_v<T, std::string>) {
            packed += static_cast<char>(kText);
            PutText(v, packed);
          } else {
            packed += static_cast<char>(kDate);
            for (const int part : {v.year, v.month, v.day, v.hour, v.minute, v.second})
              PutSigned(part, packed);
          }
        },
        cell);
  }
}

ResultSet Unpack(std::string_view packed, size_t& at, const std::vector<std::string>* names) {
  ResultSet result;
  if (names) {
    result.columns = *names;
  } else {
    result.columns.resize(static_cast<size_t>(GetCount(packed, at)));
    for (std::string& name : result.columns) name = GetText(packed, at);
  }
  result.cells.resize(static_cast<size_t>(GetCount(packed, at)));
  for (Value& cell : result.cells) {
    switch (static_cast<unsigned char>(packed[at++])) {
      case kInteger:
        cell = GetSigned(packed, at);
        break;
      case kFloat: {
        double v = 0;
        std::memcpy(&v, packed.data() + at, sizeof v);
        at += sizeof v;
        cell = v;
        break;
      }
      case kText:
        cell = GetText(packed, at);
        break;
      case kDate: {
        DateTime date;
        for (int* part : {&date.year, &date.month, &date.day, &date.hour, &date.minute, &date.second})
          *part = static_cast<int>(GetSigned(packed, at));
        cell = date;
        break;
      }
      default:
        break;  // kNull: the value as made
    }
  }
  return result;
}

}  // namespace marksend::db
