#include "db/odbc/text_values.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

namespace marksend::db::odbc {

namespace {

bool Digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A plain number: sign, digits, at most one point, an exponent only for a float.
bool PlainNumber(std::string_view text, bool exponent) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (const size_t e = text.find_first_of("eE"); exponent && e != std::string_view::npos) {
    std::string_view power = text.substr(e + 1);
    if (!power.empty() && (power.front() == '-' || power.front() == '+')) power.remove_prefix(1);
    if (!Digits(power)) return false;
    text = text.substr(0, e);
  }
  const size_t point = text.find('.');
  if (point == std::string_view::npos) return Digits(text);
  return Digits(text.substr(0, point)) && Digits(text.substr(point + 1));
}

// Two-digit (or four-digit) fields of a date or time, each within its range.
bool Field(std::string_view text, size_t at, size_t width, int least, int most, int& out) {
  if (text.size() < at + width || !Digits(text.substr(at, width))) return false;
  std::from_chars(text.data() + at, text.data() + at + width, out);
  return out >= least && out <= most;
}

// "HH:MM:SS" with a fraction or none, at the start of text.
bool Time(std::string_view text, DateTime& out) {
  if (text.size() < 8 || text[2] != ':' || text[5] != ':') return false;
  if (!Field(text, 0, 2, 0, 23, out.hour) || !Field(text, 3, 2, 0, 59, out.minute) ||
      !Field(text, 6, 2, 0, 59, out.second))
    return false;
  const std::string_view fraction = text.substr(8);
  return fraction.empty() || (fraction.front() == '.' && Digits(fraction.substr(1)));
}

// "YYYY-MM-DD", then " HH:MM:SS" and a fraction when withTime.
bool Date(std::string_view text, bool withTime, DateTime& out) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
  if (!Field(text, 0, 4, 1, 9999, out.year) || !Field(text, 5, 2, 1, 12, out.month) ||
      !Field(text, 8, 2, 1, 31, out.day))
    return false;
  if (text.size() == 10) return true;
  return withTime && text[10] == ' ' && Time(text.substr(11), out);
}

}  // namespace

Value DecimalValue(std::string_view text, int scale) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  if (scale == 0) {
    std::int64_t integer = 0;
    const auto parsed = std::from_chars(text.data(), end, integer);
    if (parsed.ec == std::errc() && parsed.ptr == end) return integer;
  }
  double number = 0;
  const auto parsed = std::from_chars(text.data(), end, number);
  if (parsed.ec == std::errc() && parsed.ptr == end) return number;
  return std::string(text);
}

bool ServerTextReadable(std::string_view typeName) {
  // The driver's names; "char" is both char(n) and the one-byte "char".
  static constexpr std::array<std::string_view, 13> kReadable = {
      "int2", "int4",    "int8", "numeric", "float4",    "float8",
      "text", "varchar", "char", "date",    "timestamp", "timestamp without time zone",
      "time"};
  for (const std::string_view name : kReadable)
    if (typeName == name) return true;
  return false;
}

bool ValueFromServerText(std::string_view text, const Column& column, Value& out) {
  switch (column.fetch) {
    case Fetch::kInteger: {
      std::int64_t value = 0;
      const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
      if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || text.front() == '+')
        return false;
      out = value;
      return true;
    }
    case Fetch::kFloat: {
      double value = 0;
      if (!PlainNumber(text, true)) return false;
      const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
      if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return false;
      out = value;
      return true;
    }
    case Fetch::kDecimal:
      if (!PlainNumber(text, false)) return false;
      out = DecimalValue(text, column.scale);
      return true;
    case Fetch::kDate: {
      DateTime date;
      if (!Date(text, true, date)) return false;
      out = date;
      return true;
    }
    case Fetch::kTime: {
      DateTime time;  // a bare time lies on the zero day, as the driver's does
      if (!Time(text, time)) return false;
      out = time;
      return true;
    }
    case Fetch::kText:
      if (text.find_first_of("\r\n") != std::string_view::npos) return false;
      out = std::string(text);
      return true;
  }
  return false;
}

}  // namespace marksend::db::odbc
