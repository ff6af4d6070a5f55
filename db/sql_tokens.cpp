#include "db/sql_tokens.h"

#include <array>
#include <cstdint>

#include "base/text.h"

namespace marksend::db::sql {

namespace {

// What a character can begin or continue, one class for each byte value.
// Bytes from 0x80 up are letters, so names in Thai (UTF-8) read as words.
enum class Class : std::uint8_t {
  Other,      // operators, control characters
  Space,      // ' ' \t \n \v \f \r
  Digit,      // 0-9
  Letter,     // A-Z a-z _ and every byte >= 0x80, but for x and X
  X,          // x X: a letter, or the start of a blob x'...'
  Dollar,     // $: continues a word; before a word character, a parameter
  Variable,   // : @ #: before a word character, a parameter
  Question,   // ?: a parameter
  Quote,      // ': a string
  NameQuote,  // " `: a quoted name
  Bracket,    // [: a quoted name up to ]
  Minus,      // -: an operator, or -- a comment
  Slash,      // /: an operator, or /* a comment
  Dot,        // .: an operator, or the start of a number
};

constexpr std::array<Class, 256> MakeClasses() {
  std::array<Class, 256> table{};
  for (int c = 0; c < 256; ++c) {
    Class k = Class::Other;
    if (c == ' ' || (c >= '\t' && c <= '\r'))
      k = Class::Space;
    else if (c >= '0' && c <= '9')
      k = Class::Digit;
    else if (c == 'x' || c == 'X')
      k = Class::X;
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80)
      k = Class::Letter;
    else if (c == '$')
      k = Class::Dollar;
    else if (c == ':' || c == '@' || c == '#')
      k = Class::Variable;
    else if (c == '?')
      k = Class::Question;
    else if (c == '\'')
      k = Class::Quote;
    else if (c == '"' || c == '`')
      k = Class::NameQuote;
    else if (c == '[')
      k = Class::Bracket;
    else if (c == '-')
      k = Class::Minus;
    else if (c == '/')
      k = Class::Slash;
    else if (c == '.')
      k = Class::Dot;
    table[static_cast<std::size_t>(c)] = k;
  }
  return table;
}

constexpr std::array<Class, 256> kClasses = MakeClasses();

class Scanner {
 public:
  explicit Scanner(std::string_view sql) : sql_(sql) {}

  Class ClassAt(std::size_t k) const { return k < sql_.size() ? kClasses[At(k)] : Class::Other; }
  unsigned char At(std::size_t k) const { return k < sql_.size() ? static_cast<unsigned char>(sql_[k]) : 0; }
  bool IsDigit(std::size_t k) const { return ClassAt(k) == Class::Digit; }
  bool IsWordStart(std::size_t k) const { return ClassAt(k) == Class::Letter || ClassAt(k) == Class::X; }
  bool IsWordChar(std::size_t k) const {
    return IsWordStart(k) || ClassAt(k) == Class::Digit || ClassAt(k) == Class::Dollar;
  }

  std::size_t WordEnd(std::size_t i) const {
    while (i < sql_.size() && IsWordChar(i)) ++i;
    return i;
  }

  // Past a quoted run opened at pos; a doubled closing quote stands for itself
  // when doubling.
  std::size_t QuotedEnd(std::size_t pos, char close, bool doubling) const {
    for (std::size_t i = pos + 1; i < sql_.size(); ++i) {
      if (sql_[i] != close) continue;
      if (doubling && i + 1 < sql_.size() && sql_[i + 1] == close) {
        ++i;
        continue;
      }
      return i + 1;
    }
    return sql_.size();
  }

  // Digits, letters (hex, suffixes) and dots; an exponent's sign belongs to
  // the number when a digit follows it.
  std::size_t NumberEnd(std::size_t i) const {
    while (i < sql_.size()) {
      const unsigned char d = At(i);
      const bool sign = At(i + 1) == '+' || At(i + 1) == '-';
      if ((d == 'e' || d == 'E') && (IsDigit(i + 1) || (sign && IsDigit(i + 2))))
        i += 2;
      else if (IsWordChar(i) || d == '.')
        ++i;
      else
        break;
    }
    return i;
  }

  std::size_t OperatorEnd(std::size_t i) const {
    if (kClasses[At(i + 1)] != Class::Other) return i + 1;  // no operator goes on with that
    const std::string_view rest = sql_.substr(i);
    if (rest.starts_with("->>")) return i + 3;
    static constexpr std::string_view kTwo[] = {"||", "->", "<<", ">>", "<=", ">=", "==", "!=", "<>"};
    for (std::string_view op : kTwo)
      if (rest.starts_with(op)) return i + 2;
    return i + 1;
  }

 private:
  std::string_view sql_;
};

}  // namespace

Token NextToken(std::string_view sql, std::size_t pos, bool afterName) {
  const Scanner s(sql);
  const std::size_t n = sql.size();
  std::size_t i = pos;
  TokenKind kind = TokenKind::Operator;
  switch (s.ClassAt(i)) {
    case Class::Space:
      while (i < n && s.ClassAt(i) == Class::Space) ++i;
      kind = TokenKind::Space;
      break;
    case Class::Minus:
      if (s.At(i + 1) == '-') {
        while (i < n && s.At(i) != '\n') ++i;
        kind = TokenKind::Comment;
      } else {
        i = s.OperatorEnd(i);
      }
      break;
    case Class::Slash:
      if (s.At(i + 1) == '*') {
        const std::size_t close = sql.find("*/", i + 2);
        i = close == std::string_view::npos ? n : close + 2;
        kind = TokenKind::Comment;
      } else {
        ++i;
      }
      break;
    case Class::Quote:
      i = s.QuotedEnd(i, '\'', true);
      kind = TokenKind::String;
      break;
    case Class::NameQuote:
      i = s.QuotedEnd(i, sql[i], true);
      kind = TokenKind::QuotedName;
      break;
    case Class::Bracket:
      i = s.QuotedEnd(i, ']', false);
      kind = TokenKind::QuotedName;
      break;
    case Class::X:
      if (s.At(i + 1) == '\'') {
        i = s.QuotedEnd(i + 1, '\'', true);
        kind = TokenKind::Blob;
      } else {
        i = s.WordEnd(i);
        kind = TokenKind::Word;
      }
      break;
    case Class::Letter:
      i = s.WordEnd(i);
      kind = TokenKind::Word;
      break;
    case Class::Digit:
      i = s.NumberEnd(i);
      kind = TokenKind::Number;
      break;
    case Class::Dot:
      if (s.IsDigit(i + 1) && !afterName) {
        i = s.NumberEnd(i);
        kind = TokenKind::Number;
      } else {
        ++i;
      }
      break;
    case Class::Question:
      i = s.WordEnd(i + 1);
      kind = TokenKind::Parameter;
      break;
    case Class::Dollar:
    case Class::Variable:
      if (s.IsWordChar(i + 1)) {
        i = s.WordEnd(i + 1);
        kind = TokenKind::Parameter;
      } else {
        ++i;
      }
      break;
    case Class::Other:
      i = s.OperatorEnd(i);
      break;
  }
  return {kind, pos, i};
}

bool IsKeyword(std::string_view sql, const Token& token, std::string_view keyword) {
  return token.kind == TokenKind::Word && text::EqualsIgnoringCase(token.Text(sql), keyword);
}

}  // namespace marksend::db::sql
