// Termination signals, the operating-system version and dynamic libraries over POSIX (sigaction, dlopen).
#include "platform/system.h"

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <unistd.h>

namespace platform {

namespace {

std::map<int, void*> gLibraries;

void EndProcess(int) { ::_exit(0); }

} // namespace

void EndOnTermination()
{
    // SDL would otherwise turn these into a quit event, which the scene
    // ignores. Its hint is read from the environment when SDL starts.
    ::setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    struct sigaction action {};
    action.sa_handler = EndProcess;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

int OsVersion() { return 200; }

int OpenLibrary(int library, const std::string& name)
{
    CloseLibrary(library);
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return 0;
    gLibraries[library] = handle;
    return library != 0 ? library : 1;
}

std::int32_t CallFunction(int library, const std::string& function, std::int32_t argument)
{
    auto it = gLibraries.find(library);
    if (it == gLibraries.end()) return 0;
    void* symbol = dlsym(it->second, function.c_str());
    if (!symbol) return 0;
    auto call = reinterpret_cast<std::int32_t (*)(std::int32_t)>(symbol);
    return call(argument);
}

std::int32_t CallFunction(int library, const std::string& function)
{
    auto it = gLibraries.find(library);
    if (it == gLibraries.end()) return 0;
    void* symbol = dlsym(it->second, function.c_str());
    if (!symbol) return 0;
    auto call = reinterpret_cast<std::int32_t (*)()>(symbol);
    return call();
}

void CloseLibrary(int library)
{
    auto it = gLibraries.find(library);
    if (it == gLibraries.end()) return;
    dlclose(it->second);
    gLibraries.erase(it);
}

void ReleaseLibraries()
{
    for (auto& entry : gLibraries) dlclose(entry.second);
    gLibraries.clear();
}

} // namespace platform
