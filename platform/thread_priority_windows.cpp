#include <windows.h>

#include "platform/thread_priority.h"

namespace marksend {

void LowerThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace marksend
