// Publishes a site that an export wrote into a local folder to another place
// (a web host), with the same guarantees as the export itself: under the
// host's lock, after undoing a publish that was cut off there and removing
// the leftovers of earlier runs, every file is staged on the host and then
// all are put in place in the site's order. The host's own rules file keeps
// its school's lines. Thread rule: one thread.
#pragma once

#include <filesystem>

#include "platform/site_place.h"

namespace marksend {

// Throws Error naming what failed; the host's site is then as it was.
void PublishSite(const std::filesystem::path& exported, SitePlace& host);

}  // namespace marksend
