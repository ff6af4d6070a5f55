#include "export/rules_block.h"

#include "base/text.h"
#include "export/site_files.h"
#include "formats/text_layout.h"

namespace marksend {

namespace {

constexpr std::string_view kBegin = "# BEGIN Marksend";
constexpr std::string_view kEnd = "# END Marksend";

std::string_view Trimmed(std::string_view line) { return text::Trimmed(line, " \t\r"); }

std::vector<std::string> SplitKeepingText(std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark))
    text.remove_prefix(kUtf8ByteOrderMark.size());  // Apache would read it as part of a directive
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::vector<std::string> WithRulesBlock(std::string_view existing, const std::vector<std::string>& rules) {
  std::vector<std::string> block{std::string(kBegin)};
  block.insert(block.end(), rules.begin(), rules.end());
  block.emplace_back(kEnd);

  const std::vector<std::string> old = SplitKeepingText(existing);
  std::vector<std::string> lines;
  bool placed = false;
  for (size_t i = 0; i < old.size(); ++i) {
    if (Trimmed(old[i]) == kBegin) {
      size_t end = i + 1;
      while (end < old.size() && Trimmed(old[end]) != kEnd) ++end;
      if (end < old.size()) {  // a complete block: replaced once, further copies dropped
        if (!placed) lines.insert(lines.end(), block.begin(), block.end());
        placed = true;
        i = end;
        continue;
      }
    }
    lines.push_back(old[i]);
  }
  if (!placed) lines.insert(lines.begin(), block.begin(), block.end());
  return lines;
}

std::string ReadRulesFile(SitePlace& place) {
  return place.ReadSmallFile(kRulesName, kRulesFileLimit, "to keep the school's own rules in it")
      .value_or(std::string());
}

}  // namespace marksend
