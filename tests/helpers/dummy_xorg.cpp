// Test helper: an Xorg server with the dummy video driver, whose outputs RandR lists and changes as a real monitor's.
#include "helpers/dummy_xorg.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "helpers/xvfb.h"

namespace hv::test {

bool XorgDummyInstalled()
{
    return std::system("command -v Xorg >/dev/null 2>&1") == 0 &&
           (::access("/usr/lib/xorg/modules/drivers/dummy_drv.so", R_OK) == 0 ||
            ::access("/usr/lib64/xorg/modules/drivers/dummy_drv.so", R_OK) == 0);
}

DummyXorg::DummyXorg(const std::string& folder, int virtualW, int virtualH) : log_(folder + "/xorg.log")
{
    const std::string config = folder + "/xorg.conf";
    WriteFile(config, "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n  VideoRam 256000\nEndSection\n"
                      "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\n"
                      "EndSection\n"
                      "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n  Monitor \"monitor\"\n"
                      "  DefaultDepth 24\n  SubSection \"Display\"\n    Depth 24\n    Virtual " +
                          std::to_string(virtualW) + " " + std::to_string(virtualH) +
                          "\n  EndSubSection\nEndSection\n");
    number_ = StartXServer({"Xorg", "-config", config, "-noreset", "-nolisten", "tcp", "-logfile", log_}, pid_);
    if (number_ < 0) return;
    for (int i = 0; i < 100 && Run("xdpyinfo >/dev/null 2>&1") != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

DummyXorg::~DummyXorg()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

int DummyXorg::Run(const std::string& command) const
{
    return std::system(("export DISPLAY=" + name() + "; " + command).c_str());
}

std::string DummyXorg::Output(const std::string& command) const
{
    std::string out;
    if (FILE* pipe = ::popen(("export DISPLAY=" + name() + "; " + command).c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

} // namespace hv::test
