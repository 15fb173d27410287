// Test helper: an Xorg server with the dummy video driver, whose outputs RandR lists and changes as a real monitor's (Xvfb shows one, of a fixed mode).
#pragma once

#include <string>

namespace hv::test {

// Whether Xorg and its dummy driver are installed.
bool XorgDummyInstalled();

// An Xorg server with the dummy driver on a display number it picks, its
// screen at most virtualW x virtualH, its outputs DUMMY0, DUMMY1, ...; stopped
// when the object goes. Xorg is started as root.
class DummyXorg {
public:
    DummyXorg(const std::string& folder, int virtualW, int virtualH);
    ~DummyXorg();
    DummyXorg(const DummyXorg&) = delete;
    DummyXorg& operator=(const DummyXorg&) = delete;

    bool ok() const { return number_ >= 0; }
    const std::string& log() const { return log_; }
    std::string name() const { return ":" + std::to_string(number_); }
    // Runs a shell command with DISPLAY set to this server; returns its exit status.
    int Run(const std::string& command) const;
    // The output of a shell command run on this server.
    std::string Output(const std::string& command) const;

private:
    std::string log_;
    int pid_ = -1;
    int number_ = -1;
};

} // namespace hv::test
