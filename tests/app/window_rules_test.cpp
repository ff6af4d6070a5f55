// The rules both windows share: the folder of the chosen path, the bar's
// percentage, which progress values reach the screen, and the layout table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/form_layout.h"
#include "app/frame_throttle.h"
#include "app/output_folder.h"
#include "app/percent_rule.h"

namespace marksend {
namespace {

struct FolderCase {
  const char* name;
  const char* path;
  char separator;
  const char* folder;
};

TEST(FolderOfChosenPath, TakesEverythingBeforeTheLastSeparator) {
  const FolderCase cases[] = {
      {"windows folder", "C:\\Web\\grade\\tev10xml.xml", '\\', "C:\\Web\\grade"},
      {"drive root", "D:\\tev10xml.xml", '\\', "D:"},
      {"another file name", "/srv/www/grade/results.xml", '/', "/srv/www/grade"},
      {"thai folder", "C:\\เว็บ\\เกรด\\tev10xml.xml", '\\', "C:\\เว็บ\\เกรด"},
      {"no separator keeps the old folder", "tev10xml.xml", '/', "previous"},
      {"only the native separator counts", "C:/Web/tev10xml.xml", '\\', "previous"},
  };
  for (const FolderCase& c : cases)
    EXPECT_EQ(FolderOfChosenPath(c.path, c.separator, "previous"), c.folder) << c.name;
}

TEST(PercentShown, CutsTheFractionAndNeverFails) {
  struct Case {
    int position, maximum, shown;
  };
  const Case cases[] = {{7, 8, 87},  {2, 3, 66},  {8, 8, 100},
                        {0, 100, 0}, {0, 0, 0},   {5, 0, 0},
                        {-3, 8, 0},  {9, 8, 100}, {2000000000, 2100000000, 95}};
  for (const Case& c : cases)
    EXPECT_EQ(PercentShown(c.position, c.maximum), c.shown) << c.position << " of " << c.maximum;
}

TEST(FrameThrottle, ShowsAtMostOneValueAFrameAndKeepsTheLast) {
  using namespace std::chrono_literals;
  FrameThrottle throttle;
  const auto t0 = FrameThrottle::Clock::time_point{} + 1h;
  EXPECT_FALSE(throttle.Hold(1, t0));        // the first value shows
  EXPECT_TRUE(throttle.Hold(2, t0 + 5ms));   // within the frame: held
  EXPECT_TRUE(throttle.Hold(3, t0 + 10ms));  // the newer one replaces it
  EXPECT_EQ(throttle.TakeHeld(), 3);
  EXPECT_EQ(throttle.TakeHeld(), std::nullopt);
  EXPECT_TRUE(throttle.Hold(4, t0 + 15ms));
  EXPECT_FALSE(throttle.Hold(5, t0 + 16ms));  // a frame later it shows, and nothing stays held
  EXPECT_EQ(throttle.TakeHeld(), std::nullopt);
  EXPECT_FALSE(throttle.Hold(6, t0 + 17ms, false));  // the window's own thread never holds
  EXPECT_TRUE(throttle.Hold(7, t0 + 20ms));          // and that counted as shown
}

TEST(FormLayout, NamesAreUniqueAndEachParentComesFirst) {
  std::set<std::string> made{"FormMain"};
  for (const form::Control& control : form::Controls()) {
    EXPECT_TRUE(made.count(control.parent)) << control.name;
    EXPECT_TRUE(made.insert(control.name).second) << control.name;
    EXPECT_EQ(&form::ControlNamed(control.name), &control);
  }
  EXPECT_THROW(form::ControlNamed("Minput"), std::out_of_range);
}

}  // namespace
}  // namespace marksend
