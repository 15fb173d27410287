// The one reading of the command line: the Windows-style switch, the screen-saver hosts' options (window choice, music overrides, bad values), help and version.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using app::CommandLine;
using app::HackMode;
using app::HackOptions;
using app::ReadCommandLine;
using app::Task;

// The arguments as a trace shows them: " [a] [b]".
std::string Listed(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments) text += " [" + argument + "]";
    return text;
}

// The host's options alone, as a Unix system reads them.
CommandLine ReadHost(const std::vector<std::string>& arguments, const std::optional<std::string>& window)
{
    return ReadCommandLine(arguments, false, window);
}

struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> xscreensaverWindow;
    HackMode mode;
    std::uint64_t windowId;
    std::optional<bool> playMusic;
    std::optional<int> musicVolume;
    std::vector<std::string> problems;
};

std::string Describe(const Case& c)
{
    std::string text = Listed(c.arguments) + " ";
    text += c.xscreensaverWindow ? "XSCREENSAVER_WINDOW=" + *c.xscreensaverWindow : "no XSCREENSAVER_WINDOW";
    return text;
}

void Check(const Case& c)
{
    SCOPED_TRACE(Describe(c));
    const CommandLine line = ReadHost(c.arguments, c.xscreensaverWindow);
    const HackOptions& options = line.host;
    EXPECT_EQ(line.task, c.mode == HackMode::None ? Task::None : Task::Hack);
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.windowId, c.windowId);
    EXPECT_EQ(options.playMusic, c.playMusic);
    EXPECT_EQ(options.musicVolume, c.musicVolume);
    EXPECT_EQ(line.problems, c.problems);
}

constexpr std::nullopt_t kUnset = std::nullopt;

// The switch as the Windows-style rules read it: the first argument, quotes removed, "-" as "/",
// its first two characters, case ignored; the second argument the preview's window id. A start
// with no argument at all is the shell's "Configure" where the system runs a screen saver's
// settings that way; an empty argument, or any switch that selects nothing, still shows nothing.
TEST(CommandLine, WindowsStyleSwitch)
{
    const struct {
        std::vector<std::string> arguments;
        bool noArgumentMeansSettings;
        Task task;
        std::string previewWindow;
    } cases[] = {
        {{"/s"}, false, Task::Scene, ""},
        {{"/S"}, false, Task::Scene, ""},
        {{"-s"}, false, Task::Scene, ""},
        {{"/s:123"}, false, Task::Scene, ""},
        {{"\"/s\""}, false, Task::Scene, ""},
        {{"/s", "--help"}, false, Task::Scene, ""}, // whatever follows a switch is ignored
        {{"/c"}, false, Task::Dialog, ""},
        {{"/C:4711"}, false, Task::Dialog, ""},
        {{"-c", "/s"}, false, Task::Dialog, ""},
        {{"/p", "4711"}, false, Task::Preview, "4711"},
        {{"-P", "99", "/s"}, false, Task::Preview, "99"},
        {{"/p", "\"4711\""}, false, Task::Preview, "4711"},
        {{"/p", "12 34"}, false, Task::Preview, "12 34"}, // one argument stays one
        {{"/p"}, false, Task::Preview, ""},
        {{"/p", ""}, false, Task::Preview, ""},
        {{"s"}, true, Task::None, ""},
        {{"/x"}, true, Task::None, ""},
        {{"/"}, true, Task::None, ""},
        {{"--s"}, true, Task::None, ""},
        {{"\t/s"}, true, Task::None, ""},
        {{"", "/s"}, true, Task::None, ""},
        {{""}, true, Task::None, ""},
        {{}, true, Task::Dialog, ""},
        {{}, false, Task::None, ""},
        {{"/p", "12"}, true, Task::Preview, "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.noArgumentMeansSettings ? "no argument means settings:" : "") + Listed(c.arguments));
        const CommandLine line = ReadCommandLine(c.arguments, c.noArgumentMeansSettings, "0x600008");
        EXPECT_EQ(line.task, c.task);
        EXPECT_EQ(line.previewWindow, c.previewWindow);
        EXPECT_TRUE(line.problems.empty());
    }
}

// Help and version win over every other option, the first of the two over the other; they are
// options like the rest, with one dash or two and exact names.
TEST(CommandLine, HelpAndVersion)
{
    const struct {
        std::vector<std::string> arguments;
        Task task;
        std::vector<std::string> problems;
    } cases[] = {
        {{"--help"}, Task::Help, {}},
        {{"-h"}, Task::Help, {}},
        {{"-help"}, Task::Help, {}},
        {{"--version"}, Task::Version, {}},
        {{"-version"}, Task::Version, {}},
        {{"--root", "--window-id", "0x10", "--help"}, Task::Help, {}},
        {{"--help", "--version"}, Task::Help, {}},
        {{"--version", "-h"}, Task::Version, {}},
        {{"--volume", "--help"}, Task::Help, {"--volume: no volume follows"}},
        {{"--help=yes"}, Task::None, {}},
        {{"--Help", "-H", "--versions", "help"}, Task::None, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Listed(c.arguments));
        const CommandLine line = ReadHost(c.arguments, std::nullopt);
        EXPECT_EQ(line.task, c.task);
        EXPECT_EQ(line.problems, c.problems);
    }
}

// The idle watcher is a task of its own; help and version still win over it, and it over a window.
TEST(CommandLine, IdleWatch)
{
    const struct {
        std::vector<std::string> arguments;
        Task task;
        std::uint32_t ms;
        std::vector<std::string> problems;
    } cases[] = {
        {{"--idle-watch", "10"}, Task::IdleWatch, 600000, {}},
        {{"-idle-watch=0.1"}, Task::IdleWatch, 6000, {}},
        {{"--root", "--idle-watch", "2.5"}, Task::IdleWatch, 150000, {}},
        {{"--idle-watch", "ten"},
         Task::IdleWatch,
         0,
         {"--idle-watch \"ten\": not a number of minutes (such as 10 or 0.5)"}},
        {{"--idle-watch", "-1"},
         Task::IdleWatch,
         0,
         {"--idle-watch \"-1\": not a number of minutes (such as 10 or 0.5)"}},
        {{"--idle-watch"}, Task::None, 0, {"--idle-watch: no number of minutes follows"}},
        {{"--idle-watch", "5", "--help"}, Task::Help, 300000, {}},
        {{"/s", "--idle-watch", "5"}, Task::Scene, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Listed(c.arguments));
        const CommandLine line = ReadHost(c.arguments, std::nullopt);
        EXPECT_EQ(line.task, c.task);
        EXPECT_EQ(line.idleWatchMs, c.ms);
        EXPECT_EQ(line.problems, c.problems);
    }
}

TEST(HackOptions, WindowChoice)
{
    const Case cases[] = {
        {{}, kUnset, HackMode::None, 0, kUnset, kUnset, {}},
        {{}, "0x600008", HackMode::None, 0, kUnset, kUnset, {}}, // the variable alone chooses nothing
        // --root draws where XSCREENSAVER_WINDOW says, in hex or decimal, else on the root window.
        {{"--root"}, kUnset, HackMode::RootWindow, 0, kUnset, kUnset, {}},
        {{"-root"}, "0x600008", HackMode::RootWindow, 0x600008, kUnset, kUnset, {}},
        {{"--root"}, "0X60000a", HackMode::RootWindow, 0x60000A, kUnset, kUnset, {}},
        {{"--root"}, "6291464", HackMode::RootWindow, 6291464, kUnset, kUnset, {}},
        {{"--root"}, "", HackMode::RootWindow, 0, kUnset, kUnset, {}},
        {{"--root"},
         "window",
         HackMode::RootWindow,
         0,
         kUnset,
         kUnset,
         {"XSCREENSAVER_WINDOW \"window\": not an X window id; drawing on the root window"}},
        {{"--root"},
         "0x",
         HackMode::RootWindow,
         0,
         kUnset,
         kUnset,
         {"XSCREENSAVER_WINDOW \"0x\": not an X window id; drawing on the root window"}},
        {{"--root"},
         " 0x600008",
         HackMode::RootWindow,
         0,
         kUnset,
         kUnset,
         {"XSCREENSAVER_WINDOW \" 0x600008\": not an X window id; drawing on the root window"}},
        // --window-id in every spelling.
        {{"--window-id", "0x401CB9"}, kUnset, HackMode::GivenWindow, 0x401CB9, kUnset, kUnset, {}},
        {{"-window-id", "4201657"}, kUnset, HackMode::GivenWindow, 4201657, kUnset, kUnset, {}},
        {{"--window-id=0X401cb9"}, kUnset, HackMode::GivenWindow, 0x401CB9, kUnset, kUnset, {}},
        {{"-window-id=12"}, kUnset, HackMode::GivenWindow, 12, kUnset, kUnset, {}},
        {{"--window-id", "4294967295"}, kUnset, HackMode::GivenWindow, 0xFFFFFFFF, kUnset, kUnset, {}},
        // --window-id wins over --root (the settings application adds it to the --root command line),
        // wherever it stands, and XSCREENSAVER_WINDOW is then not looked at.
        {{"--root", "--window-id", "0x401CB9"}, "0x600008", HackMode::GivenWindow, 0x401CB9, kUnset, kUnset, {}},
        {{"--window-id", "0x401CB9", "--root"}, "garbage", HackMode::GivenWindow, 0x401CB9, kUnset, kUnset, {}},
        {{"--window-id", "0x10", "--window"}, kUnset, HackMode::GivenWindow, 0x10, kUnset, kUnset, {}},
        {{"--window-id", "0x10", "--window-id", "0x20"}, kUnset, HackMode::GivenWindow, 0x20, kUnset, kUnset, {}},
        // A bad or missing id drops the option; the rest still counts.
        {{"--window-id", "0x10", "--window-id", "0x"},
         kUnset,
         HackMode::GivenWindow,
         0x10,
         kUnset,
         kUnset,
         {"--window-id \"0x\": not an X window id"}},
        {{"--window-id", "pane", "--root"},
         "0x600008",
         HackMode::RootWindow,
         0x600008,
         kUnset,
         kUnset,
         {"--window-id \"pane\": not an X window id"}},
        {{"--window-id"}, kUnset, HackMode::None, 0, kUnset, kUnset, {"--window-id: no window id follows"}},
        {{"--window-id", "--root"},
         kUnset,
         HackMode::RootWindow,
         0,
         kUnset,
         kUnset,
         {"--window-id: no window id follows"}},
        {{"--window-id="}, kUnset, HackMode::None, 0, kUnset, kUnset, {"--window-id \"\": not an X window id"}},
        {{"--window-id", "0"}, kUnset, HackMode::None, 0, kUnset, kUnset, {"--window-id \"0\": not an X window id"}},
        {{"--window-id", "0x0"},
         kUnset,
         HackMode::None,
         0,
         kUnset,
         kUnset,
         {"--window-id \"0x0\": not an X window id"}},
        {{"--window-id", "-5"}, kUnset, HackMode::None, 0, kUnset, kUnset, {"--window-id \"-5\": not an X window id"}},
        {{"--window-id", "0x100000000"},
         kUnset,
         HackMode::None,
         0,
         kUnset,
         kUnset,
         {"--window-id \"0x100000000\": not an X window id"}},
        {{"--window-id", "99999999999999999999999"},
         kUnset,
         HackMode::None,
         0,
         kUnset,
         kUnset,
         {"--window-id \"99999999999999999999999\": not an X window id"}},
        {{"--window-id", "0x12G"},
         kUnset,
         HackMode::None,
         0,
         kUnset,
         kUnset,
         {"--window-id \"0x12G\": not an X window id"}},
        {{"--window-id", "12 "},
         kUnset,
         HackMode::None,
         0,
         kUnset,
         kUnset,
         {"--window-id \"12 \": not an X window id"}},
        // --window, and the later of --root and --window.
        {{"--window"}, "0x600008", HackMode::OwnWindow, 0, kUnset, kUnset, {}},
        {{"-window"}, kUnset, HackMode::OwnWindow, 0, kUnset, kUnset, {}},
        {{"--root", "--window"}, "0x600008", HackMode::OwnWindow, 0, kUnset, kUnset, {}},
        {{"--window", "-root"}, "0x600008", HackMode::RootWindow, 0x600008, kUnset, kUnset, {}},
    };
    for (const Case& c : cases) Check(c);
}

TEST(HackOptions, MusicOverrides)
{
    const Case cases[] = {
        {{"--music"}, kUnset, HackMode::None, 0, true, kUnset, {}},
        {{"-no-music"}, kUnset, HackMode::None, 0, false, kUnset, {}},
        {{"--music", "--no-music"}, kUnset, HackMode::None, 0, false, kUnset, {}},
        {{"--no-music", "-music"}, kUnset, HackMode::None, 0, true, kUnset, {}},
        {{"--volume", "40"}, kUnset, HackMode::None, 0, kUnset, 40, {}},
        {{"-volume", "100"}, kUnset, HackMode::None, 0, kUnset, 100, {}},
        {{"--volume=0"}, kUnset, HackMode::None, 0, kUnset, 0, {}},
        {{"-volume=+7"}, kUnset, HackMode::None, 0, kUnset, 7, {}},
        {{"--volume", "007"}, kUnset, HackMode::None, 0, kUnset, 7, {}},
        // Out of range is clamped, however far out.
        {{"--volume", "101"}, kUnset, HackMode::None, 0, kUnset, 100, {}},
        {{"--volume", "99999999999999999999"}, kUnset, HackMode::None, 0, kUnset, 100, {}},
        {{"--volume", "-5"}, kUnset, HackMode::None, 0, kUnset, 0, {}},
        {{"--volume", "-99999999999999999999"}, kUnset, HackMode::None, 0, kUnset, 0, {}},
        // The last good volume counts; bad ones are reported and dropped.
        {{"--volume", "30", "--volume", "60"}, kUnset, HackMode::None, 0, kUnset, 60, {}},
        {{"--volume", "30", "--volume", "loud"},
         kUnset,
         HackMode::None,
         0,
         kUnset,
         30,
         {"--volume \"loud\": not a whole number"}},
        {{"--volume", "50.5"}, kUnset, HackMode::None, 0, kUnset, kUnset, {"--volume \"50.5\": not a whole number"}},
        {{"--volume", "-"}, kUnset, HackMode::None, 0, kUnset, kUnset, {"--volume \"-\": not a whole number"}},
        {{"-volume="}, kUnset, HackMode::None, 0, kUnset, kUnset, {"-volume \"\": not a whole number"}},
        {{"--volume"}, kUnset, HackMode::None, 0, kUnset, kUnset, {"--volume: no volume follows"}},
        {{"--volume", "--music"}, kUnset, HackMode::None, 0, true, kUnset, {"--volume: no volume follows"}},
        {{"--volume", "-Loud"}, kUnset, HackMode::None, 0, kUnset, kUnset, {"--volume: no volume follows"}},
    };
    for (const Case& c : cases) Check(c);
}

TEST(HackOptions, HostCommandLines)
{
    const Case cases[] = {
        // XScreenSaver 6 with both settings changed in its settings application: the same command line
        // for the screen and for that application's preview pane, only the window differs.
        {{"--root", "--no-music", "--volume", "80"}, "0x200D95", HackMode::RootWindow, 0x200D95, false, 80, {}},
        // A settings application that adds --window-id for its preview pane.
        {{"--root", "--music", "--window-id", "0x401CB9"},
         "0x401CB9",
         HackMode::GivenWindow,
         0x401CB9,
         true,
         kUnset,
         {}},
        // MATE and Xfce run the desktop entry's command line as it stands.
        {{"--root"}, "0x2e00003", HackMode::RootWindow, 0x2E00003, kUnset, kUnset, {}},
        // Unknown options and stray words are ignored; an unknown option does not take a value, so
        // nothing of ours after it is lost. Names are exact and case-sensitive.
        {{"--fps", "--delay", "5", "-display", ":1", "--root"}, kUnset, HackMode::RootWindow, 0, kUnset, kUnset, {}},
        {{"--delay", "--music"}, kUnset, HackMode::None, 0, true, kUnset, {}},
        {{"-ROOT", "--Root", "root", "---root", "--root=1", "-", "--", "--music=1", "--volumes", "3", "--win"},
         kUnset,
         HackMode::None,
         0,
         kUnset,
         kUnset,
         {}},
        // Arguments count as the host gave them: an empty one is a stray word like any other, and
        // quotes and spaces inside one never make more of it.
        {{"--window", "", "--no-music"}, kUnset, HackMode::OwnWindow, 0, false, kUnset, {}},
        {{"", "--root", "", "--volume", "", "--volume", "20"},
         kUnset,
         HackMode::RootWindow,
         0,
         kUnset,
         20,
         {"--volume \"\": not a whole number"}},
        {{"--music", "x\" --no-music \"y"}, kUnset, HackMode::None, 0, true, kUnset, {}},
        {{"--window-id", "0x10 --window-id 0x20"},
         kUnset,
         HackMode::None,
         0,
         kUnset,
         kUnset,
         {"--window-id \"0x10 --window-id 0x20\": not an X window id"}},
    };
    for (const Case& c : cases) Check(c);
}

// Every spelling of every option, as the first argument, must leave the Windows-style switch
// without a mode, so that the host's options are read at all.
TEST(HackOptions, NeverTakenForTheWindowsStyleSwitch)
{
    const char* names[] = {"root",     "window-id", "window-id=0x401CB9", "window", "music",
                           "no-music", "volume",    "volume=50",          "help",   "h",
                           "version"};
    for (const char* name : names) {
        for (const std::string dashes : {"-", "--"}) {
            const std::string argument = dashes + name;
            SCOPED_TRACE(argument);
            const Task task = ReadCommandLine({argument}, true, std::nullopt).task;
            EXPECT_TRUE(task != Task::Scene && task != Task::Dialog && task != Task::Preview);
        }
    }
}

// XScreenSaver's settings application builds the command line from the options its description
// file names; each of them must be one this parser takes, and must change something.
TEST(HackOptions, EveryOptionOfTheXScreenSaverDescriptionIsUnderstood)
{
    std::ifstream file(HV_SOURCE_DIR "/packaging/hollyvane-christmas.xml");
    ASSERT_TRUE(file) << "packaging/hollyvane-christmas.xml is missing";
    std::stringstream text;
    text << file.rdbuf();
    const std::string xml = text.str();

    const HackOptions nothing = ReadHost({}, std::nullopt).host;
    const std::regex attribute("\\s(arg|arg-set|arg-unset)=\"([^\"]*)\"");
    int seen = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), attribute); it != std::sregex_iterator(); ++it) {
        std::string commandLine = (*it)[2];
        SCOPED_TRACE(commandLine);
        ++seen;
        // A slider or spin box puts its value where the "%" stands; any value in range will do.
        std::size_t percent = commandLine.find('%');
        if (percent != std::string::npos) commandLine.replace(percent, 1, "37");
        std::vector<std::string> arguments;
        std::istringstream words(commandLine);
        for (std::string word; words >> word;) arguments.push_back(word);

        const CommandLine line = ReadHost(arguments, std::nullopt);
        const HackOptions& options = line.host;
        EXPECT_TRUE(line.problems.empty());
        EXPECT_TRUE(options.mode != nothing.mode || options.playMusic != nothing.playMusic ||
                    options.musicVolume != nothing.musicVolume);
    }
    EXPECT_GT(seen, 0) << "no options found in the description";
}

} // namespace
