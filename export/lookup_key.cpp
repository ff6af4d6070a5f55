#include "export/lookup_key.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace marksend {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number inside a numeric text: blanks and a leading "+" stripped.
std::string_view NumberPart(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  if (begin < end && text[begin] == '+') ++begin;
  return text.substr(begin, end - begin);
}

// A value too large or too small for a double: PHP gives infinity or zero.
double OutOfRange(std::string_view number) {
  const bool negative = !number.empty() && number[0] == '-';
  long long digitsBeforePoint = 0;  // counted from the first non-zero digit
  bool seenNonZero = false, afterPoint = false;
  long long leadingZerosAfterPoint = 0;
  size_t i = negative ? 1 : 0;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') {
      afterPoint = true;
    } else if (number[i] != '0' || seenNonZero) {
      seenNonZero = true;
      if (!afterPoint) ++digitsBeforePoint;
    } else if (afterPoint) {
      ++leadingZerosAfterPoint;
    }
  }
  long long exponent = 0;
  if (i < number.size()) {
    const char* first = number.data() + i + 1;
    if (*first == '+') ++first;
    const bool negativeExponent = *first == '-';
    if (std::from_chars(first, number.data() + number.size(), exponent).ec != std::errc())
      exponent = negativeExponent ? -(1LL << 40) : (1LL << 40);  // too long to matter
    exponent = std::max(-(1LL << 40), std::min(exponent, 1LL << 40));
  }
  const long long magnitude =
      (digitsBeforePoint > 0 ? digitsBeforePoint : -leadingZerosAfterPoint) + exponent;
  const double value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -value : value;
}

}  // namespace

bool IsPhpNumericText(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    size_t exponentDigits = 0;
    while (j < n && IsDigit(text[j])) ++j, ++exponentDigits;
    if (exponentDigits == 0) return false;
    i = j;
  }
  while (i < n && IsBlank(text[i])) ++i;
  return i == n;
}

std::string LookupKey(std::string_view code) {
  if (!IsPhpNumericText(code)) return "s" + std::string(code);
  const std::string_view number = NumberPart(code);
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) value = OutOfRange(number);
  if (value == 0) value = 0;  // -0 and 0 are equal numbers
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  std::string key = "n";
  for (int shift = 56; shift >= 0; shift -= 8) key += static_cast<char>((bits >> shift) & 0xff);
  return key;
}

std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string LookupHash(std::string_view code) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint64_t hash = Fnv1a64(LookupKey(code));
  std::string text(16, '0');
  for (int i = 0; i < 16; ++i) text[static_cast<size_t>(i)] = kHex[(hash >> (60 - 4 * i)) & 0xf];
  return text;
}

}  // namespace marksend
