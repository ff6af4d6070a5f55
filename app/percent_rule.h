// The number a progress bar shows. Pure function; thread-safe.
#pragma once

namespace marksend {

// position * 100 / maximum with the fraction cut off (7 of 8 shows 87), kept
// within 0..100; 0 while the maximum is 0 or less (a year without students).
int PercentShown(int position, int maximum);

}  // namespace marksend
