// The program's process-wide values.
#include "app/program.h"

namespace app {

ProgramValues& Program()
{
    static ProgramValues values;
    return values;
}

} // namespace app
