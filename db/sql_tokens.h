// The one tokenizer of SQL text that every statement scanner walks (the "+"
// rewrite, the statement shape of the plan cache, the ODBC batching), so that
// they agree on where quotes, comments, names and numbers begin and end.
// It reads the dialect Access, SQL Server and SQLite share; it does not
// judge whether a statement is valid. Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

namespace marksend::db::sql {

enum class TokenKind {
  Space,       // a run of white space
  Comment,     // -- to the end of the line, or /* ... */
  Word,        // a bare name or keyword: letters, digits, _ and $, not first a digit
  QuotedName,  // "name", `name` or [name]
  String,      // 'text', a doubled quote standing for itself
  Blob,        // x'hex'
  Number,      // 12, 1.5, .5, 1e-3, 0x1F
  Parameter,   // ?, ?1, :name, @name, $name, #name
  Operator,    // punctuation: one to three characters ("<>", "||", "->>")
};

struct Token {
  TokenKind kind;
  std::size_t begin;
  std::size_t end;  // one past the last character
  std::string_view Text(std::string_view sql) const { return sql.substr(begin, end - begin); }
};

// The token that begins at pos (pos < sql.size()). afterName says the last
// token that was neither space nor comment is a Word or QuotedName: then
// ".5" is the operator "." before the number 5 (t.5 names a column). An
// unterminated quote or comment takes the rest of the text.
Token NextToken(std::string_view sql, std::size_t pos, bool afterName);

// True when token is a bare Word equal to keyword (given in upper case) but
// for the case of ASCII letters.
bool IsKeyword(std::string_view sql, const Token& token, std::string_view keyword);

// Walks the tokens of sql in order, calling visit(token) for each, with
// afterName tracked; visit returns false to stop.
template <typename Visit>
void ForEachToken(std::string_view sql, Visit&& visit) {
  bool afterName = false;
  for (std::size_t pos = 0; pos < sql.size();) {
    const Token token = NextToken(sql, pos, afterName);
    if (!visit(token)) return;
    if (token.kind != TokenKind::Space && token.kind != TokenKind::Comment)
      afterName = token.kind == TokenKind::Word || token.kind == TokenKind::QuotedName;
    pos = token.end;
  }
}

}  // namespace marksend::db::sql
