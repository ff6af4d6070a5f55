#include "export/rules_block.h"

#include <gtest/gtest.h>

namespace marksend {
namespace {

using Lines = std::vector<std::string>;

TEST(RulesBlockTest, OnlyTheMarkedBlockIsReplaced) {
  const Lines rules{"Require all denied"};
  struct Case {
    const char* name;
    std::string existing;
    Lines expected;
  };
  const std::vector<Case> cases{
      {"no file", "", {"# BEGIN Marksend", "Require all denied", "# END Marksend"}},
      {"school's file without markers",
       "AuthType Basic\r\nRequire valid-user\r\n",
       {"# BEGIN Marksend", "Require all denied", "# END Marksend", "AuthType Basic", "Require valid-user"}},
      {"block between the school's lines, LF endings",
       "Options -Indexes\n# BEGIN Marksend\nold rule\n# END Marksend\nRequire valid-user",
       {"Options -Indexes", "# BEGIN Marksend", "Require all denied", "# END Marksend",
        "Require valid-user"}},
      {"markers with spaces, a second block dropped",
       "  # BEGIN Marksend \r\nold\r\n# END Marksend\r\nkeep\r\n# BEGIN Marksend\r\nolder\r\n# END "
       "Marksend\r\n",
       {"# BEGIN Marksend", "Require all denied", "# END Marksend", "keep"}},
      {"a begin without an end is the school's line",
       "# BEGIN Marksend\nRequire valid-user\n",
       {"# BEGIN Marksend", "Require all denied", "# END Marksend", "# BEGIN Marksend",
        "Require valid-user"}},
      {"byte-order mark dropped",
       "\xEF\xBB\xBFRequire valid-user\n",
       {"# BEGIN Marksend", "Require all denied", "# END Marksend", "Require valid-user"}},
  };
  for (const auto& c : cases) EXPECT_EQ(WithRulesBlock(c.existing, rules), c.expected) << c.name;
}

}  // namespace
}  // namespace marksend
