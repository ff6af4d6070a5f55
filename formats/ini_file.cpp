#include "formats/ini_file.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string_view>

#include "base/error.h"
#include "base/path_text.h"
#include "base/text.h"
#include "base/utf16.h"
#include "base/utf8.h"
#include "formats/codepage874.h"
#include "formats/text_layout.h"

namespace marksend {
namespace {

// The longest value the profile reader hands back, in characters.
constexpr std::size_t kMaxValueChars = 2047;

// What the profile reader skips around names and values (Ctrl-Z included).
constexpr std::string_view kBlanks = " \t\n\v\f\r\x1A";

std::string_view Trim(std::string_view s) { return text::Trimmed(s, kBlanks); }

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');  // a trailing odd byte is no character
  for (std::size_t k = 0; k < units.size(); ++k) {
    const auto a = static_cast<unsigned char>(bytes[2 * k]), b = static_cast<unsigned char>(bytes[2 * k + 1]);
    units[k] = static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  return Utf16ToUtf8(units);
}

// Well-formed UTF-8 as it is; each ill-formed sequence becomes '?'.
std::string CleanUtf8(std::string_view bytes) {
  if (utf8::IsValid(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  char32_t cp;
  while (pos < bytes.size()) {
    if (utf8::Next(bytes, pos, cp))
      utf8::Append(out, cp);
    else
      out += '?';
  }
  return out;
}

// The file's text as UTF-8, whatever form it was saved in. Without a
// byte-order mark, text that is well-formed UTF-8 is taken as such (pure
// ASCII reads the same either way), anything else as code page 874.
std::string DecodeFile(std::string_view bytes) {
  if (bytes.starts_with(kUtf8ByteOrderMark)) return CleanUtf8(bytes.substr(kUtf8ByteOrderMark.size()));
  if (bytes.starts_with("\xFF\xFE")) return Utf16BytesToUtf8(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return Utf16BytesToUtf8(bytes.substr(2), true);
  if (utf8::IsValid(bytes)) return std::string(bytes);
  return cp874::ToUtf8(bytes);
}

std::string ValueOf(std::string_view v) {
  v = Trim(v);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v.substr(0, utf8::PrefixBytes(v, kMaxValueChars)));
}

}  // namespace

IniFile::IniFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) return;
  const auto unreadable = [&path](const std::string& why) {
    return UnreadableSettings("The settings file " + PathText(path) + " cannot be read: " + why);
  };
  if (std::filesystem::is_directory(status)) throw unreadable("it is a folder");
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw unreadable(errno ? std::strerror(errno) : "it cannot be opened");
  std::string raw;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    raw.append(buffer, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) throw unreadable("reading it failed");
  const std::string text = DecodeFile(raw);

  // Lines before the first header belong to no section; a header that
  // repeats an earlier name collects nothing, since only the first section
  // of a name is searched.
  Section* current = nullptr;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;

    const std::size_t close = line.rfind(']');
    if (line.front() == '[' && close != std::string_view::npos) {
      const std::string_view name = Trim(line.substr(1, close - 1));
      current = nullptr;
      if (FindSection(name) == nullptr) current = &sections_.emplace_back(Section{std::string(name), {}});
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || current == nullptr) continue;
    current->entries.push_back({std::string(Trim(line.substr(0, eq))), ValueOf(line.substr(eq + 1))});
  }
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  for (const auto& s : sections_)
    if (text::EqualsIgnoringCase(s.name, name)) return &s;
  return nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  if (const Section* s = FindSection(section))
    for (const auto& e : s->entries)
      if (text::EqualsIgnoringCase(e.key, key)) return e.value;
  return def;
}

}  // namespace marksend
