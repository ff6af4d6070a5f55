// The Windows package's README.txt and its publish example against the
// [Publish] reader: both languages of the README and the example name
// exactly the keys the reader reads, the example gives a comment to each,
// and both of its set-ups (SFTP with a key, FTPS) are read as they say.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "publish/publish_settings.h"
#include "support/test_support.h"

namespace marksend {
namespace {

using Keys = std::set<std::string>;

// The keys publish_settings.cpp reads from the section: every read there
// names its key as a literal, so none can hide from this list.
Keys ReaderKeys() {
  const std::string source = test::ReadFile(test::SourcePath("publish/publish_settings.cpp"));
  static const std::regex read(R"re(ReadString\(kSection, "([^"]+)")re");
  Keys keys;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), read); it != std::sregex_iterator(); ++it)
    keys.insert((*it)[1]);
  std::size_t reads = 0;
  for (std::size_t at = source.find("ReadString("); at != std::string::npos;
       at = source.find("ReadString(", at + 1))
    ++reads;
  EXPECT_EQ(reads, keys.size()) << "a [Publish] key read without its name as a literal";
  return keys;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The keys of the README's table: "  Key=  what it is".
Keys TableKeys(const std::string& text) {
  static const std::regex row(R"(^  ([A-Z][A-Za-z ]*)= +\S.*)");
  Keys keys;
  std::smatch m;
  for (const std::string& line : Lines(text))
    if (std::regex_match(line, m, row)) keys.insert(m[1]);
  return keys;
}

const std::string kPackage = "packaging/windows/";

TEST(WindowsPackageDocs, TheReadmeNamesEveryPublishKeyInBothLanguages) {
  const Keys reader = ReaderKeys();
  ASSERT_GE(reader.size(), 8u);
  const std::string readme = test::ReadFile(test::SourcePath(kPackage + "README.txt"));
  const std::size_t thai = readme.find("Marksend สำหรับ Windows");
  ASSERT_NE(thai, std::string::npos);
  EXPECT_EQ(TableKeys(readme.substr(0, thai)), reader) << "English";
  EXPECT_EQ(TableKeys(readme.substr(thai)), reader) << "Thai";
  // Windows takes at most 261 characters after schtasks /TR.
  static const std::regex task(R"re(/TR "((?:[^"\\]|\\.)*)")re");
  int tasks = 0;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), task); it != std::sregex_iterator();
       ++it, ++tasks)
    EXPECT_LE((*it)[1].length(), 261) << (*it)[1];
  EXPECT_EQ(tasks, 4);  // the zip's and the MSI's, in each language
}

TEST(WindowsPackageDocs, ThePublishExampleNamesEveryKeyWithAComment) {
  const std::vector<std::string> lines =
      Lines(test::ReadFile(test::SourcePath(kPackage + "examples/publish/Config.ini")));
  static const std::regex key(R"(^;?([A-Z][A-Za-z ]*)=.*)");
  Keys keys;
  bool inPublish = false;
  std::smatch m;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with('[')) inPublish = lines[i] == "[Publish]";
    if (!inPublish || !std::regex_match(lines[i], m, key)) continue;
    keys.insert(m[1]);
    EXPECT_TRUE(i > 0 && lines[i - 1].starts_with("; ")) << "no comment above " << lines[i];
  }
  EXPECT_EQ(keys, ReaderKeys());
}

// Read by the reader as written, and with the FTPS lines in place of the
// SFTP ones as the example says.
TEST(WindowsPackageDocs, BothSetUpsOfThePublishExampleAreRead) {
  const std::string example = test::ReadFile(test::SourcePath(kPackage + "examples/publish/Config.ini"));
  test::TempDir sftp, ftps;
  test::WriteFile(sftp / "Config.ini", example);
  const std::optional<PublishSettings> bySftp = LoadPublishSettings(sftp.path());
  ASSERT_TRUE(bySftp);
  EXPECT_EQ(bySftp->login.protocol, HostLogin::Protocol::Sftp);
  EXPECT_EQ(bySftp->Describe(), "sftp://school@sftp.host.example:22/home/school/public_html/grades/");
  EXPECT_EQ(bySftp->login.keyFile, sftp / "marksend_key");
  EXPECT_EQ(bySftp->login.hostKey, "");  // the first try shows the key to pin
  EXPECT_EQ(bySftp->siteUrl, "https://school.example/grades/");

  std::string swapped;
  for (const std::string& line : Lines(example)) {
    if (line.starts_with("URL=") || line.starts_with("Key File=") || line.starts_with("Host Key=")) continue;
    swapped += (line.size() > 1 && line[0] == ';' && line[1] != ' ' ? line.substr(1) : line) + "\r\n";
  }
  test::WriteFile(ftps / "Config.ini", swapped);
  const std::optional<PublishSettings> byFtps = LoadPublishSettings(ftps.path());
  ASSERT_TRUE(byFtps);
  EXPECT_EQ(byFtps->login.protocol, HostLogin::Protocol::Ftps);
  EXPECT_EQ(byFtps->Describe(), "ftps://school@ftp.host.example:21/public_html/grades/");
  EXPECT_TRUE(byFtps->login.keyFile.empty());
  EXPECT_TRUE(byFtps->login.caFile.empty());
  EXPECT_TRUE(byFtps->warnings.empty());
}

}  // namespace
}  // namespace marksend
