// The program's own modules (Linux): shared objects that one mode loads for the libraries only it needs, so that no other mode maps them.
//
// The settings dialog's GTK module (platform/gtk/) and the idle watcher's
// desktop module (platform/idle/) lie beside the program in a build tree and
// in the program's folder of modules when installed.
#pragma once

#include <initializer_list>
#include <string>

namespace platform {

// Loads the module named file from beside the program, else from the folder
// the modules are installed to, taking the first that defines every one of
// entries. Its handle (the module stays loaded for the life of the process),
// or nullptr with why set to what went wrong.
void* OpenProgramModule(const char* file, std::initializer_list<const char*> entries, std::string& why);

} // namespace platform
