#include "os/process_id.h"

#include <unistd.h>

namespace marksend {

long ProcessId() { return static_cast<long>(::getpid()); }

}  // namespace marksend
