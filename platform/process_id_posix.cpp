#include <unistd.h>

#include "platform/process_id.h"

namespace marksend {

long ProcessId() { return static_cast<long>(::getpid()); }

}  // namespace marksend
