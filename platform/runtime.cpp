// The process-wide runtime: the facilities start-up (or a test) installed.
#include "platform/runtime.h"

namespace platform {

Runtime& Rt()
{
    static Runtime runtime;
    return runtime;
}

} // namespace platform
