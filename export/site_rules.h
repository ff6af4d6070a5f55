// The rules file a publish stages: the place's own ".htaccess" (the school's
// lines) with the tool's block replaced by the rules this build carries, so
// that a local folder and a web host keep their school's lines alike.
// Thread rule: that of the publisher.
#pragma once

#include "publish/site_publisher.h"

namespace marksend {

// Reads the rules file where publisher publishes and stages the new one to
// go in first (the documents must never be downloadable). Throws Error as
// ReadRulesFile does.
void StageRulesFile(SitePublisher& publisher);

}  // namespace marksend
