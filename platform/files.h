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

// Lets every user of the machine change what the folder holds, where the
// settings of all users share one folder: on Windows an access entry that
// lets the local Users group modify the folder, inherited by every file and
// folder in it, added when the folder lacks it (the system hands it down to
// what the folder holds already). When this user may not change the
// folder's access the folder stays as it is, silently: the user who made it,
// or an administrator, gives it the entry at the next start. On Linux, where
// each user has a settings folder of his own, nothing is done.
void ShareFolderWithEveryUser(const std::string& path);

// Creates a directory, and first its missing parents (readable by the user
// only); trailing spaces, slashes and backslashes are stripped first.
// Non-zero when the directory itself was created.
int CreateDirectory(const std::string& path);

} // namespace platform
