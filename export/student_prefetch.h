// Fetches one student's statements ahead of the document writer, for a
// session that batches (Session::Prefetch): in three round trips (the
// student's averages and terms; every term's average and scores; every
// score's re-grade) instead of one for each statement. The writer then sends
// the same statements in its own order and gets their rows from what was
// fetched. Best effort: whatever cannot be fetched ahead runs one by one,
// and fails there as it always did. Thread rule: the export worker's thread.
#pragma once

#include <string>

#include "platform/db/session.h"

namespace marksend {

void PrefetchStudent(db::Session& session, const std::string& curriculumId, const std::string& personId);

}  // namespace marksend
