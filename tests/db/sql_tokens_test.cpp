#include "db/sql_tokens.h"

#include <gtest/gtest.h>

#include <string>

namespace marksend::db::sql {
namespace {

// Each token written as kind:text, space and comments included.
std::string Tokens(std::string_view sql) {
  static constexpr const char* kNames[] = {"space", "comment", "word",  "name", "string",
                                           "blob",  "number",  "param", "op"};
  std::string out;
  ForEachToken(sql, [&](const Token& t) {
    if (!out.empty()) out += ' ';
    out += kNames[static_cast<int>(t.kind)];
    out += ':';
    out += t.Text(sql);
    return true;
  });
  return out;
}

TEST(SqlTokens, CutsTheSharedDialect) {
  const struct {
    std::string_view sql;
    std::string_view tokens;
  } cases[] = {
      {"a+b", "word:a op:+ word:b"},
      {"'it''s'+x'0A'", "string:'it''s' op:+ blob:x'0A'"},
      {"xy [a b]\"c\"\"d\"`e`", "word:xy space:  name:[a b] name:\"c\"\"d\" name:`e`"},
      {"1e+5-2.5e-3 .5", "number:1e+5 op:- number:2.5e-3 space:  number:.5"},
      {"1e+x", "number:1e op:+ word:x"},
      {"t.5 \"t\".5", "word:t op:. number:5 space:  name:\"t\" op:. number:5"},
      {"? ?2 :a @b $c #d $ :",
       "param:? space:  param:?2 space:  param::a space:  param:@b space:  param:$c space:  "
       "param:#d space:  op:$ space:  op::"},
      {"a--x\nb/*y*/c", "word:a comment:--x space:\n word:b comment:/*y*/ word:c"},
      {"a<>b->>c||d<=e", "word:a op:<> word:b op:->> word:c op:|| word:d op:<= word:e"},
      {"ชื่อ_1$x", "word:ชื่อ_1$x"},
      {"'open", "string:'open"},
      {"/* open", "comment:/* open"},
      {"[open", "name:[open"},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.sql), c.tokens) << c.sql;
}

TEST(SqlTokens, KeywordsIgnoreCaseButNotQuotes) {
  const std::string_view sql = "sElEcT \"SELECT\" SELECTED";
  std::vector<bool> keyword;
  ForEachToken(sql, [&](const Token& t) {
    if (t.kind != TokenKind::Space) keyword.push_back(IsKeyword(sql, t, "SELECT"));
    return true;
  });
  EXPECT_EQ(keyword, (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace marksend::db::sql
