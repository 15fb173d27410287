// Files and folders: the user's configuration folder, sizes, directory creation.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The user's configuration folder, where the settings folder lives, with a
// trailing "/": $XDG_CONFIG_HOME when absolute, else $HOME/.config/ when
// HOME is absolute, else .config/ in the home folder that the password
// database names. The empty text when none of them can be named (said once
// on standard error): then there is no settings file, never one relative to
// the current folder. Nothing is created here.
std::string UserConfigFolder();

// Size in bytes of a file, -2 for a directory, -1 when nothing of that name
// exists. Trailing slashes and backslashes of the path are ignored.
std::int64_t FileSize(const std::string& path);

// Creates a directory, and first its missing parents (readable by the user
// only); trailing spaces, slashes and backslashes are stripped first.
// Non-zero when the directory itself was created.
int CreateDirectory(const std::string& path);

} // namespace platform
