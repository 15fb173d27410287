// Files and folders: the settings folder's parent, sizes, directory creation.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The folder where every user's program settings live, with a trailing "/":
// $XDG_CONFIG_HOME when absolute, else $HOME/.config/ (created when missing);
// the empty text when neither can be named.
std::string CommonAppDataFolder();

// Size in bytes of a file, -2 for a directory, -1 when nothing of that name
// exists. Trailing slashes and backslashes of the path are ignored.
std::int64_t FileSize(const std::string& path);

// Creates one directory level; trailing spaces, slashes and backslashes are
// stripped first. Non-zero on success.
int CreateDirectory(const std::string& path);

} // namespace platform
