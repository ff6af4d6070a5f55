// The calling thread's scheduling priority, so that a long export leaves the
// machine responsive. One file per system: posix/thread_priority.cpp,
// windows/thread_priority.cpp. Affects the calling thread only.
#pragma once

namespace marksend {

// One step below normal for the calling thread; a refusal is ignored (the
// thread then runs as before).
void LowerThreadPriority();

}  // namespace marksend
