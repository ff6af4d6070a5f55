#include "export/academic_year.h"

#include <gtest/gtest.h>

namespace marksend {
namespace {

TEST(AcademicYearTest, OnlyWholeBuddhistEraYearsInRange) {
  for (const char* year : {"2400", "2567", "2700"})
    EXPECT_EQ(AcademicYearProblem(year), std::nullopt) << year;
  const std::vector<std::pair<std::string, std::string>> refused{
      {"2024", "Buddhist-era years: 2567."},
      {"1857", "Buddhist-era years: 2400."},
      {"2157", "Buddhist-era years: 2700."},
      {"2399", "from 2400 to 2700, not \"2399\""},
      {"2701", "not \"2701\""},
      {"1856", "not \"1856\""},
      {"0", "not \"0\""},
      {"", "not \"\""},
      {"-1", "not \"-1\""},
      {"2569.5", "not \"2569.5\""},
      {" 2567", "not \" 2567\""},
      {"25670000000", "not \"25670000000\""},
  };
  for (const auto& [text, message] : refused) {
    const auto problem = AcademicYearProblem(text);
    ASSERT_TRUE(problem) << text;
    EXPECT_NE(problem->find(message), std::string::npos) << *problem;
  }
}

}  // namespace
}  // namespace marksend
