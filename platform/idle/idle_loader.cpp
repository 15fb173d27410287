// The idle watcher's sources from its desktop module, loaded when the watcher
// starts: no other mode (and no watcher before that) maps GIO, wayland-client
// or libXss. In the program, the backends' New...Source functions hand out
// the module's.
#include <dlfcn.h>

#include <memory>
#include <string>

#include "platform/backends.h"
#include "platform/idle/idle_module.h"
#include "platform/log.h"
#include "platform/program_modules.h"

namespace platform {

namespace {

const IdleBackends* gModule = nullptr;

using Maker = std::unique_ptr<IdleSource> (*IdleBackends::*)();

// The module's source of that kind; nullptr before the module is loaded.
std::unique_ptr<IdleSource> Made(Maker maker)
{
    return gModule && gModule->*maker ? (gModule->*maker)() : nullptr;
}

} // namespace

bool OpenIdleBackends()
{
    if (gModule) return true;
    std::string why;
    void* module = OpenProgramModule(kIdleModuleFile, {kGetIdleBackends}, why);
    if (module) gModule = reinterpret_cast<GetIdleBackends>(dlsym(module, kGetIdleBackends))();
    if (!gModule) {
        if (module) why = std::string(kIdleModuleFile) + " offers no sources";
        Log("idle watcher: the desktop's idle signals cannot be followed: %s", why.c_str());
    }
    return gModule != nullptr;
}

std::unique_ptr<IdleSource> NewWaylandIdleSource()
{
    return Made(&IdleBackends::newWaylandSource);
}

std::unique_ptr<IdleSource> NewMutterIdleSource()
{
    return Made(&IdleBackends::newMutterSource);
}

std::unique_ptr<IdleSource> NewXScreenSaverIdleSource()
{
    return Made(&IdleBackends::newXScreenSaverSource);
}

std::unique_ptr<IdleSource> NewSessionStateSource()
{
    return Made(&IdleBackends::newSessionStateSource);
}

} // namespace platform
