// The process's memory, the operating-system version and dynamic libraries over POSIX (dlopen).
#include "platform/system.h"

#include <cctype>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <map>
#include <sys/resource.h>

namespace platform {

namespace {

std::map<int, void*> gLibraries;

// A Windows DLL (a name ending in ".dll", any case) is never looked up here:
// no such library exists on this system, and a file of that name found on
// the search path would not be one.
bool WindowsLibraryName(const std::string& name)
{
    if (name.size() < 4) return false;
    std::string ending = name.substr(name.size() - 4);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending == ".dll";
}

} // namespace

void PrepareProcessMemory()
{
#ifdef M_ARENA_MAX
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) ::mallopt(M_ARENA_MAX, 1);
#endif
}

int OsVersion()
{
    return 200;
}

bool NoArgumentMeansSettings()
{
    return false;
}

int OpenLibrary(int library, const std::string& name)
{
    CloseLibrary(library);
    if (WindowsLibraryName(name)) return 0;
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
