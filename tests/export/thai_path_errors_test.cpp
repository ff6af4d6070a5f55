// A file that cannot be read or written under a Thai name gives Error with
// the path as UTF-8 in its message, through each reader and writer of the
// site's files. Runs on Linux and under Wine, where a path squeezed through
// the ANSI code page would lose its Thai letters.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/error.h"
#include "base/path_text.h"
#include "export/document_identity.h"
#include "publish/site_publisher.h"
#include "support/test_support.h"

namespace marksend {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* what;
  std::function<void(const fs::path& folder)> act;  // throws for a path under folder
  const char* named;                                // the name the message must give, under folder
};

TEST(ThaiPathErrorsTest, MessagesNameThePathInUtf8) {
  test::TempDir dir;
  const fs::path folder = dir.path() / PathFromText("เว็บไซต์");
  fs::create_directory(folder);
  fs::create_directory(folder / PathFromText("ผลการเรียน.xml"));  // a folder where a file is expected
  const Case cases[] = {
      {"IdentifyFile, a missing file", [](const fs::path& f) { IdentifyFile(f / PathFromText("ไม่มี.xml")); },
       "ไม่มี.xml"},
      {"FileDigest, a missing file", [](const fs::path& f) { FileDigest(f / PathFromText("ไม่มี.xml")); },
       "ไม่มี.xml"},
      {"FileDigest, a folder", [](const fs::path& f) { FileDigest(f / PathFromText("ผลการเรียน.xml")); },
       "ผลการเรียน.xml"},
      {"the publisher, a folder that is not there",
       [](const fs::path& f) {
         SitePublisher publisher(f / PathFromText("ไม่มีโฟลเดอร์"));
         publisher.Stage("input.php", {"<?php"}, ByteOrderMark::Write, SitePublisher::Order::First);
       },
       "ไม่มีโฟลเดอร์"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.act(folder);
      ADD_FAILURE() << "no Error";
    } catch (const Error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(PathText(folder / PathFromText(c.named))), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace marksend
