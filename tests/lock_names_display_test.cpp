// One X server reached by two names gives one lock: ":N" and "localhost:N" when the server listens on TCP (HV_NEEDS_DISPLAY).
#include <gtest/gtest.h>

#include "helpers/display_test.h"
#include "helpers/hosts.h"
#include "platform/instance_lock.h"

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

using hv::test::Spawned;
using hv::test::WaitFor;

// An Xvfb server that also listens on TCP (port 6000 + its number), stopped when the object goes.
class TcpDisplay {
public:
    TcpDisplay()
    {
        number_ = hv::test::StartXServer({"Xvfb", "-listen", "tcp", "-screen", "0", "1024x768x24", "-noreset"}, pid_);
    }
    ~TcpDisplay()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return number_ >= 0; }
    int number() const { return number_; }

private:
    int number_ = -1;
    int pid_ = -1;
};

// Which name the locks know a display by. "localhost:N" is the local ":N"
// only when the server there is the same one: a server that does not listen
// on TCP is not reached that way, and a TCP port of this machine may lead to
// another server altogether (as ssh's forwarding does), here made with socat.
TEST(LockDisplayName, ALocalServerReachedOverTcpIsItsLocalName)
{
    if (hv::test::Shell("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "socat is not installed";
    TcpDisplay tcp;
    VirtualDisplay plain(640, 480);
    VirtualDisplay other(640, 480);
    ASSERT_TRUE(tcp.ok() && plain.ok() && other.ok());
    const std::string n = std::to_string(tcp.number());
    const std::string p = plain.name().substr(1);
    // localhost:<plain> leads to the other server: TCP port 6000 + plain's number forwarded to other's socket.
    TempDir logs;
    Spawned forward({"socat", "TCP-LISTEN:" + std::to_string(6000 + std::stoi(p)) + ",bind=127.0.0.1,reuseaddr,fork",
                     "UNIX-CONNECT:/tmp/.X11-unix/X" + other.name().substr(1)},
                    {}, logs.path() + "/socat.log");
    ASSERT_TRUE(WaitFor(5s, [&] {
        return hv::test::Shell("DISPLAY=localhost:" + p + " xdpyinfo >/dev/null 2>&1") == 0;
    })) << ReadFile(logs.path() + "/socat.log");

    struct Case {
        std::string display;
        std::string lockName;
    } cases[] = {
        {":" + n, ":" + n},
        {"localhost:" + n, ":" + n},
        {"localhost:" + n + ".0", ":" + n},
        {"127.0.0.1:" + n, ":" + n},
        {"tcp/localhost:" + n, ":" + n},
        {"LocalHost:" + n, ":" + n},
        {"localhost:" + p, "localhost:" + p}, // another server behind the port
        {"localhost:9999", "localhost:9999"}, // nothing there
        {"otherhost.invalid:" + n, "otherhost.invalid:" + n},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(platform::LockDisplayName(c.display), c.lockName);
    }
}

// The scene started through either name is the one scene on that server.
TEST(LockDisplayName, ASecondSceneThroughTheServersTcpNameEndsAtOnce)
{
    TcpDisplay tcp;
    ASSERT_TRUE(tcp.ok());
    TempDir runtime, config;
    const auto env = [&](const std::string& display) {
        return std::map<std::string, std::string>{{"DISPLAY", display},
                                                  {"XDG_RUNTIME_DIR", runtime.path()},
                                                  {"XDG_CONFIG_HOME", config.path()},
                                                  {"SDL_AUDIODRIVER", "dummy"}};
    };
    Program first({"/s"}, env(":" + std::to_string(tcp.number())));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(first.running());
    Program second({"/s"}, env("localhost:" + std::to_string(tcp.number())));
    int code = -1;
    EXPECT_TRUE(second.Wait(10s, code)) << "a second scene runs";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(first.running()) << "the first scene ended";
    first.Signal(SIGTERM);
    EXPECT_TRUE(first.Wait(5s, code));
}

} // namespace
