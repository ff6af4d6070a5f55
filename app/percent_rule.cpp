#include "app/percent_rule.h"

#include <algorithm>

namespace marksend {

int PercentShown(int position, int maximum) {
  if (maximum <= 0) return 0;
  const long long percent = static_cast<long long>(position) * 100 / maximum;
  return static_cast<int>(std::clamp<long long>(percent, 0, 100));
}

}  // namespace marksend
