#include <process.h>

#include "platform/process_id.h"

namespace marksend {

long ProcessId() { return _getpid(); }

}  // namespace marksend
