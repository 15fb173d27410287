// The program's own modules over dlopen, looked for beside the program and in the folder they are installed to.
#include "platform/program_modules.h"

#include <dlfcn.h>
#include <unistd.h>

namespace platform {

namespace {

// The folder of the running program, from /proc/self/exe; empty when unknown.
std::string ProgramFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    const std::string program(path, static_cast<std::size_t>(n));
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? "" : program.substr(0, slash);
}

} // namespace

void* OpenProgramModule(const char* file, std::initializer_list<const char*> entries, std::string& why)
{
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        why = "the program's folder is unknown";
        return nullptr;
    }
    // HV_MODULES_FROM_PROGRAM: the installed folder of modules seen from the
    // program's (set by the build).
    for (const std::string& place : {folder, folder + "/" + HV_MODULES_FROM_PROGRAM}) {
        void* module = dlopen((place + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why = dlerror();
            continue;
        }
        bool complete = true;
        for (const char* entry : entries) complete = complete && dlsym(module, entry) != nullptr;
        if (complete) return module;
        why = std::string(file) + " lacks its entry points";
        dlclose(module);
    }
    return nullptr;
}

} // namespace platform
