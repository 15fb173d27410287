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

// Gives the settings folder the access the system's design asks for. On
// Windows, where the settings of all users share one folder, every user of
// the machine may change what it holds: an access entry that lets the local
// Users group modify the folder, inherited by every file and folder in it,
// added when the folder lacks it (the system hands it down to what the
// folder holds already); when this user may not change the folder's access
// it stays as it is, silently: the user who made it, or an administrator,
// gives it the entry at the next start. On Linux, where each user has a
// settings folder of his own in his configuration folder, the folder is
// private to him (mode 0700, as the configuration folder itself): a folder
// of his that others may enter (made 0755 by an earlier version) loses
// their access, since anyone who can open it can lock it. A folder of
// another owner, or a symbolic link, is left as it is.
void GiveSettingsFolderItsAccess(const std::string& path);

// Creates a directory, and first its missing parents, each readable by the
// user only (on Windows, as the system's defaults give); trailing spaces,
// slashes and backslashes are stripped first.
// Non-zero when the directory itself was created.
int CreateDirectory(const std::string& path);

} // namespace platform
