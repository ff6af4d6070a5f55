#include "base/text.h"

#include <gtest/gtest.h>

#include "base/path_text.h"

namespace marksend {
namespace {

TEST(Text, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(text::EqualsIgnoringCase("StudentID", "STUDENTid"));
  EXPECT_FALSE(text::EqualsIgnoringCase("StudentID", "StudentI"));
  EXPECT_FALSE(text::EqualsIgnoringCase("@", "`"));  // 0x40 and 0x60 differ only in the case bit
  EXPECT_TRUE(text::EqualsIgnoringCase("ชื่อA", "ชื่อa"));
  EXPECT_FALSE(text::EqualsIgnoringCase("\xC3\xA9", "\xC3\x89"));  // é and É are not ASCII
  EXPECT_TRUE(text::ContainsIgnoringCase("smalldatetime", "DATE"));
  EXPECT_FALSE(text::ContainsIgnoringCase("DAT", "DATE"));
}

TEST(Text, TrimsTheGivenBlanksOnly) {
  EXPECT_EQ(text::Trimmed(" \t a b \t "), "a b");
  EXPECT_EQ(text::Trimmed(" \r\n"), "\r\n");
  EXPECT_EQ(text::Trimmed("\x1A x \n", " \n\x1A"), "x");
  EXPECT_EQ(text::Trimmed(" \t "), "");
  EXPECT_EQ(text::FirstLine("SELECT a\r\nFROM t"), "SELECT a");
  EXPECT_EQ(text::FirstLine("SELECT a"), "SELECT a");
}

TEST(PathText, ThaiNamesRoundTripAsUtf8) {
  const std::string name = "เกรด/ม.1 ปี 2558.xml";
  EXPECT_EQ(PathText(PathFromText(name)), name);
  EXPECT_EQ(PathFromText(name).filename(), std::filesystem::path(u8"ม.1 ปี 2558.xml"));
}

}  // namespace
}  // namespace marksend
