#include "os/process_id.h"

#include <process.h>

namespace marksend {

long ProcessId() { return _getpid(); }

}  // namespace marksend
