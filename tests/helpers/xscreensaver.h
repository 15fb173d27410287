// Test helper: XScreenSaver's real daemon on a virtual display, run as an unprivileged user, with one hack.
#pragma once

#include "helpers/xvfb.h"

#include <map>
#include <string>
#include <vector>

namespace hv::test {

// The account the daemon runs under when the tests run as root: XScreenSaver
// refuses to run hacks as root. Made (as a system account without a home) when missing.
constexpr const char* kSaverUser = "hvsaver";

// `xscreensaver --no-splash --verbose` on a display, for a user with a fresh
// home whose ~/.xscreensaver runs programsLine as its only hack (no fading,
// no locking, no timeout of its own), with the program's binary copied into
// home/bin: a line that starts with "hollyvane-christmas" runs that copy, by its
// path, whatever is installed in the daemon's hack folder. env is added to the daemon's
// environment, which it hands on to its hacks; a value that starts with "~/"
// names a file in the home. The daemon and every copy of
// the program it started are stopped when the object goes.
class XScreenSaverDaemon {
public:
    XScreenSaverDaemon(const VirtualDisplay& display, const std::string& programsLine,
                       const std::map<std::string, std::string>& env);
    ~XScreenSaverDaemon();
    XScreenSaverDaemon(const XScreenSaverDaemon&) = delete;
    XScreenSaverDaemon& operator=(const XScreenSaverDaemon&) = delete;

    // True once the daemon answers xscreensaver-command.
    bool ok() const { return ready_; }
    // The user's home, writable by the daemon's user.
    const std::string& home() const { return home_.path(); }
    // Runs `xscreensaver-command <argument>` as the daemon's user; true when it succeeded.
    bool Command(const std::string& argument) const;
    // The last part of what the daemon has logged so far.
    std::string Log() const;
    // How many times the daemon has started the copy of the program (from its log).
    int HackStarts() const;
    // The processes now running the copy of the program in home/bin.
    std::vector<int> HackPids() const;

private:
    // Starts a process as the daemon's user with the daemon's environment; its pid.
    int Spawn(const std::vector<std::string>& argv, const std::string& output) const;

    TempDir home_;
    std::map<std::string, std::string> env_;
    unsigned uid_ = 0;
    unsigned gid_ = 0;
    int pid_ = -1;
    bool ready_ = false;
};

} // namespace hv::test
