// Inside the idle watcher's module: its one entry point, the table of the desktop's sources the module's backends make.
#include "platform/backends.h"
#include "platform/idle/idle_module.h"

extern "C" __attribute__((visibility("default"))) const platform::IdleBackends* hv_idle_backends()
{
    static platform::IdleBackends backends;
    backends.newWaylandSource = platform::NewWaylandIdleSource;
    backends.newMutterSource = platform::NewMutterIdleSource;
    backends.newXScreenSaverSource = platform::NewXScreenSaverIdleSource;
    backends.newSessionStateSource = platform::NewSessionStateSource;
    return &backends;
}
