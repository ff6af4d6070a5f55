// Fuzzes the statement shape of the plan caches. A wrong shape binds the
// wrong numbers into a reused plan, so for any text that has a shape:
// it has exactly as many placeholders as lifted values, and putting the
// values back into the placeholders gives the statement's own token
// sequence (a lifted number compared by its value: 007 binds as 7). A text
// with a NUL is two statements shaped one after the other: the shaper's
// quick way for the second gives what reading it in full gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/sql_tokens.h"
#include "db/statement_shape.h"
#include "fuzz/fuzz_check.h"

namespace {

using marksend::db::StatementShape;
using marksend::fuzz::Check;
namespace sql = marksend::db::sql;

struct Item {
  sql::TokenKind kind;
  std::string text;
};

// A whole number without its leading zeros, as it is once bound; any other
// token as written.
std::string Canonical(sql::TokenKind kind, std::string_view token) {
  if (kind != sql::TokenKind::Number || token.find_first_not_of("0123456789") != std::string_view::npos)
    return std::string(token);
  const std::size_t first = token.find_first_not_of('0');
  return first == std::string_view::npos ? "0" : std::string(token.substr(first));
}

// The significant tokens of text, with each placeholder replaced by the
// next of values (as a Number); placeholders counts the "?"s met.
std::vector<Item> Tokens(std::string_view text, const std::vector<std::int64_t>* values,
                         std::size_t& placeholders) {
  std::vector<Item> items;
  placeholders = 0;
  sql::ForEachToken(text, [&](const sql::Token& t) {
    if (t.kind == sql::TokenKind::Space || t.kind == sql::TokenKind::Comment) return true;
    const std::string_view token = t.Text(text);
    if (values && t.kind == sql::TokenKind::Parameter && token == "?") {
      const std::size_t n = placeholders++;
      items.push_back({sql::TokenKind::Number, n < values->size() ? std::to_string((*values)[n]) : "?"});
    } else {
      items.push_back({t.kind, Canonical(t.kind, token)});
    }
    return true;
  });
  return items;
}

bool Same(const std::vector<Item>& a, const std::vector<Item>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].text != b[i].text) return false;
  return true;
}

// The second of two statements shaped in turn is shaped as it is alone.
void CheckShaper(std::string_view first, std::string_view second) {
  marksend::db::StatementShaper shaper;
  StatementShape shape, alone;
  shaper.Shape(first, shape);
  const bool shaped = shaper.Shape(second, shape);
  const bool shapedAlone = marksend::db::ShapeOfStatement(second, alone);
  Check(shaped == shapedAlone, "shaped in turn as alone", second);
  if (!shaped) return;
  Check(shape.text == alone.text && shape.values == alone.values && shape.ordered == alone.ordered &&
            shape.limited == alone.limited,
        "the same shape in turn as alone", second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    CheckShaper(text.substr(0, nul), text.substr(nul + 1));
    return 0;
  }
  StatementShape shape;
  if (!marksend::db::ShapeOfStatement(text, shape)) return 0;
  std::size_t none = 0, placeholders = 0;
  const std::vector<Item> original = Tokens(text, nullptr, none);
  const std::vector<Item> restored = Tokens(shape.text, &shape.values, placeholders);
  Check(placeholders == shape.values.size(), "one placeholder for each lifted value", text);
  Check(Same(original, restored), "the values put back give the statement's own tokens", text);
  return 0;
}
