#include "os/thread_priority.h"

#include <windows.h>

namespace marksend {

void LowerThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace marksend
