// Inside the POSIX backend: the user's runtime folder, for a process that a host started without XDG_RUNTIME_DIR.
#pragma once

#include <string>

namespace platform {

// The user's runtime folder as the session makes it, <parent>/<uid> for the
// effective user ("/run/user/1000"), when that is a directory (not a link)
// owned by the user with mode 0700; the empty text otherwise: a folder
// anybody else could have made or may enter is never taken for it.
std::string UserRuntimeFolder(const std::string& parent = "/run/user");

// When XDG_RUNTIME_DIR is unset, empty or not an absolute path (a host such
// as mate-screensaver clears the environment), sets it to
// UserRuntimeFolder(parent) when there is one; a value that is an absolute
// path stays as it is. True when it set it. Must run before any thread
// starts.
bool SetMissingRuntimeFolder(const std::string& parent = "/run/user");

} // namespace platform
