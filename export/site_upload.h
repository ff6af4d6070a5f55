// Publishes a site that an export wrote into a local folder to another place
// (a web host), with the same guarantees as the export itself: under the
// host's lock, after undoing a publish that was cut off there and removing
// the leftovers of earlier runs, every file is staged on the host and then
// all are put in place in the site's order. The host's own rules file keeps
// its school's lines. Thread rule: one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "publish/site_place.h"

namespace marksend {

// Told the bytes sent to the host so far and in all, after each file.
using UploadProgress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

// Throws Error naming what failed; the host's site is then as it was.
void PublishSite(const std::filesystem::path& exported, SitePlace& host, const UploadProgress& progress = {});

}  // namespace marksend
