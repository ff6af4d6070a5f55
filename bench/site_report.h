// The site's figures as a Markdown table and as JSON. Thread-safe (pure,
// apart from the output).
#pragma once

#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/site_measurement.h"

namespace marksend::bench {

void PrintSiteTable(std::FILE* out, const std::vector<SiteFigures>& sites);
// Throws Error when the file cannot be written.
void WriteSiteJson(const std::filesystem::path& path, const std::vector<SiteFigures>& sites);

}  // namespace marksend::bench
