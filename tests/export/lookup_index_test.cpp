// The look-up index: the keys that stand for PHP's loose equality of codes,
// and the index an export writes beside the documents.
#include "export/lookup_index.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "export/document_identity.h"
#include "export/export_thread.h"
#include "export/lookup_key.h"
#include "export/site_files.h"
#include "export/xml_text.h"
#include "support/recording_host.h"
#include "support/test_support.h"

namespace marksend {
namespace {

TEST(LookupKey, NumericTextsAsPhpTakesThem) {
  const std::pair<const char*, bool> cases[] = {
      {"4501", true},   {"004501", true}, {" \t\n\r\v\f1", true}, {"1 \t\n\r\v\f", true}, {"+1", true},
      {"-1", true},     {".5", true},     {"5.", true},           {"-.5e-3", true},       {"1E+5", true},
      {"1e999", true},  {"", false},      {" ", false},           {".", false},           {"+", false},
      {"1e", false},    {"e5", false},    {"0x1A", false},        {"1 2", false},         {"--1", false},
      {"1.2.3", false}, {"๑๒", false},    {"1\xc2\xa0", false},   {"4501a", false},       {"+-1", false},
  };
  for (const auto& [text, numeric] : cases) EXPECT_EQ(IsPhpNumericText(text), numeric) << '"' << text << '"';
}

// Codes PHP's == takes as equal share a key; the others do not.
TEST(LookupKey, EqualCodesShareAKey) {
  const std::vector<std::vector<const char*>> groups = {
      {"4501", "004501", " 4501", "4501 ", "+4501", "4501.0", "4.501e3", "4501.", "45010e-1"},
      {"0", "-0", "0.0", "-0.0", "0e5", ".0", "1e-999", "-1e-999"},
      {"1e999", "2e999", "99e400"},
      {"-1e999"},
      {"99999999999999999999", "1e20", "100000000000000000000.0"},
      {"4502"},
      {"abc"},
      {"ABC"},
      {"0x1A"},
      {"26"},
      {"1e"},
      {"1"},
      {""},
      {" "},
      {"4501a"},
  };
  std::map<std::string, size_t> groupOfKey;
  for (size_t g = 0; g < groups.size(); ++g) {
    for (const char* code : groups[g]) {
      const auto [it, added] = groupOfKey.emplace(LookupKey(code), g);
      EXPECT_EQ(it->second, g) << '"' << code << "\" shares a key with group " << it->second;
      EXPECT_EQ(LookupHash(code), LookupHash(groups[g][0])) << code;
    }
  }
  EXPECT_EQ(groupOfKey.size(), groups.size());
  EXPECT_EQ(LookupKey("1"), std::string("n\x3f\xf0\0\0\0\0\0\0", 9));
  EXPECT_EQ(LookupKey("abc"), "sabc");
}

// The values PHP's hash('fnv1a64') gives.
TEST(LookupKey, HashIsFnv1a64) {
  EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(LookupHash("x").size(), 16u);
}

TEST(XmlText, ReadBackUndoesTheEscaping) {
  for (const std::string value : {"", "a&b<c>d", "&amp;", "\r\n&#13;", "ไทย&", "&&&;"})
    EXPECT_EQ(ReadBackXmlText(XmlText(value)), value) << value;
  EXPECT_EQ(ReadBackXmlText(XmlText("a\x01"
                                    "b")),
            "ab");
}

std::vector<std::string> Split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(by, start)) != std::string::npos; start = at + by.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// An export of the fixture school: every record cuts exactly one Std element
// out of the results document, keyed by its code, and the header names the
// two documents as they lie in the folder.
TEST(LookupIndex, ExportWritesTheRangesOfEveryStudent) {
  test::TempDir dbDir, out;
  test::MakeSqliteDatabase(dbDir / "school.db",
                           test::ReadFile(test::SourcePath("tests/export/fixtures/school.sql")));
  db::Connection connection;
  connection.ProviderName = "Access";
  connection.Database = (dbDir / "school.db").string();
  connection.Open();
  test::RecordingHost host;
  host.folder = out.path().string();
  TExportThread(host, connection).Execute();
  ASSERT_EQ(host.Actions("finished").size(), 1u) << testing::PrintToString(host.Actions());

  const std::string results = test::ReadFile(out / "tev10xml.xml");
  const std::string index = test::ReadFile(out / kLookupIndexName);
  ASSERT_EQ(index.substr(0, 3), "\xEF\xBB\xBF");
  std::vector<std::string> lines = Split(index.substr(3), "\r\n");
  ASSERT_EQ(lines.back(), "");
  lines.pop_back();

  const DocumentIdentity r = IdentifyFile(out / "tev10xml.xml");
  std::ostringstream header;
  header << "MARKSEND-INDEX 1 " << r.size << ' ' << r.mtime << ' ' << r.inode << ' '
         << IdentifyFile(out / "subjectxml.xml").size << ' ';
  EXPECT_EQ(lines[0].substr(0, header.str().size()), header.str());
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx",
                static_cast<unsigned long long>(FileDigest(out / "subjectxml.xml")));
  EXPECT_EQ(Split(lines[0], " ")[6], digest);

  // Every Std of the document, in order: where it starts and its code.
  std::vector<std::pair<size_t, std::string>> elements;
  for (size_t at = 0; (at = results.find("<Std>", at)) != std::string::npos; ++at) {
    const size_t co = at + 14, end = results.find("</Co>", co);
    elements.emplace_back(at, ReadBackXmlText(results.substr(co, end - co)));
  }
  ASSERT_GE(elements.size(), 3u);
  EXPECT_EQ(Split(lines[0], " ").back(), std::to_string(elements.size()));
  ASSERT_EQ(lines.size(), elements.size() + 1);

  std::set<size_t> seen;
  std::string lastHash;
  size_t lastOffset = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size() + 2, kLookupRecordBytes) << lines[i];
    const auto fields = Split(lines[i], " ");
    const size_t offset = std::stoull(fields[1]), length = std::stoull(fields[2]);
    const std::string element = results.substr(offset, length);
    EXPECT_EQ(element.substr(0, 5), "<Std>");
    EXPECT_EQ(element.substr(element.size() - 6), "</Std>");
    EXPECT_EQ(element.find("<Std>", 1), std::string::npos) << "one element per record";
    const auto found =
        std::find_if(elements.begin(), elements.end(), [&](auto& e) { return e.first == offset; });
    ASSERT_NE(found, elements.end());
    EXPECT_EQ(fields[0], LookupHash(found->second));
    EXPECT_TRUE(seen.insert(offset).second);
    EXPECT_TRUE(fields[0] > lastHash || (fields[0] == lastHash && offset > lastOffset)) << "sorted";
    lastHash = fields[0];
    lastOffset = offset;
  }
}

}  // namespace
}  // namespace marksend
