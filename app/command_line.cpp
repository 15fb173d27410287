// The command line read once: the Windows-style mode switch, or a Unix screen-saver host's options, or help or version.
#include "app/command_line.h"

#include <algorithm>
#include <cstddef>

#include "platform/text.h"
#include "watcher/watcher.h"

namespace app {

namespace {

// X window ids are 32-bit values (29 bits in practice); anything larger would be cut short.
constexpr std::uint64_t kLargestWindowId = 0xFFFFFFFFu;
constexpr int kLowestVolume = 0;
constexpr int kHighestVolume = 100;

// ---- The Windows-style switch ----

// An argument as the Windows-style rules read an item: all double quotes removed.
std::string WithoutQuotes(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

// Every "-" made "/", the first two characters kept, lower-cased.
std::string ModeSwitch(const std::string& firstArgument)
{
    return platform::LowerText(platform::LeftText(platform::ReplaceText(firstArgument, "-", "/"), 2));
}

Task TaskForSwitch(const std::string& modeSwitch)
{
    if (modeSwitch == "/p") return Task::Preview;
    if (modeSwitch == "/c") return Task::Dialog;
    if (modeSwitch == "/s") return Task::Scene;
    return Task::None;
}

// ---- Values of the host's options ----

int DigitValue(char c, unsigned base)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "0x"/"0X" and hexadecimal digits, or decimal digits; non-zero and within 32 bits.
std::optional<std::uint64_t> ParseWindowId(const std::string& text)
{
    unsigned base = 10;
    std::size_t i = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    if (i == text.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        int digit = DigitValue(text[i], base);
        if (digit < 0) return std::nullopt;
        value = value * base + static_cast<unsigned>(digit);
        if (value > kLargestWindowId) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return value;
}

// An optionally signed whole number, clamped to the volume's range: someone who asks for 150 wants
// it as loud as it goes, and a negative volume can only mean silence.
std::optional<int> ParseVolume(const std::string& text)
{
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    int magnitude = 0;
    for (; i < text.size(); ++i) {
        int digit = DigitValue(text[i], 10);
        if (digit < 0) return std::nullopt;
        // Saturates well above the range, so long digit strings cannot overflow.
        magnitude = std::min(magnitude * 10 + digit, 10 * kHighestVolume);
    }
    if (negative) return kLowestVolume;
    return std::min(magnitude, kHighestVolume);
}

// ---- The host's options, one row each ----

// The reading so far: the result, and what is settled only once every option has been seen.
struct Reading {
    CommandLine line;
    std::optional<std::uint64_t> givenWindow; // --window-id wins wherever it stands
    HackMode rootOrOwn = HackMode::None;      // the later of --root and --window
    std::optional<Task> answer;               // the first of --help and --version
};

// Takes an option in. For an option with a value: what is wrong with the value, or nullptr when
// it was taken; a flag gets an empty value and always returns nullptr.
using TakeOption = const char* (*)(Reading& reading, const std::string& value);

struct HostOption {
    const char* name;      // without its dashes
    const char* alias;     // another name for it, or nullptr
    const char* valueName; // the value's name in the usage; nullptr for a flag, which takes none
    const char* missing;   // the problem when the value is missing
    const char* help;      // one line of the usage
    TakeOption take;
};

const char* TakeRoot(Reading& r, const std::string&)
{
    r.rootOrOwn = HackMode::RootWindow;
    return nullptr;
}

const char* TakeOwnWindow(Reading& r, const std::string&)
{
    r.rootOrOwn = HackMode::OwnWindow;
    return nullptr;
}

const char* TakeWindowId(Reading& r, const std::string& value)
{
    std::optional<std::uint64_t> id = ParseWindowId(value);
    if (!id) return "not an X window id";
    r.givenWindow = id;
    return nullptr;
}

const char* TakeMusic(Reading& r, const std::string&)
{
    r.line.host.playMusic = true;
    return nullptr;
}

const char* TakeNoMusic(Reading& r, const std::string&)
{
    r.line.host.playMusic = false;
    return nullptr;
}

const char* TakeVolume(Reading& r, const std::string& value)
{
    std::optional<int> volume = ParseVolume(value);
    if (!volume) return "not a whole number";
    r.line.host.musicVolume = volume;
    return nullptr;
}

const char* TakeIdleWatch(Reading& r, const std::string& value)
{
    // Asked for even when the number is wrong: the watcher then says so and starts nothing else.
    r.line.idleWatchMinutes = value;
    std::optional<std::uint32_t> ms = watcher::IdleMillisecondsFor(value);
    if (!ms) return "not a number of minutes (such as 10 or 0.5)";
    r.line.idleWatchMs = *ms;
    return nullptr;
}

const char* TakeHelp(Reading& r, const std::string&)
{
    if (!r.answer) r.answer = Task::Help;
    return nullptr;
}

const char* TakeVersion(Reading& r, const std::string&)
{
    if (!r.answer) r.answer = Task::Version;
    return nullptr;
}

// Adding an option is adding a row (and what it changes in CommandLine).
const HostOption kHostOptions[] = {
    {"root", nullptr, nullptr, nullptr, "draw in XSCREENSAVER_WINDOW's window, else the root one", TakeRoot},
    {"window-id", nullptr, "ID", "no window id follows", "draw in window ID (0x and hexadecimal, or decimal)",
     TakeWindowId},
    {"window", nullptr, nullptr, nullptr, "draw in a window of the program's own", TakeOwnWindow},
    {"music", nullptr, nullptr, nullptr, "play music this time, whatever the settings say", TakeMusic},
    {"no-music", nullptr, nullptr, nullptr, "play no music this time", TakeNoMusic},
    {"volume", nullptr, "N", "no volume follows", "the music's volume this time, 0 to 100", TakeVolume},
    {"idle-watch", nullptr, "MINUTES", "no number of minutes follows",
     "start /s each time there was no input for MINUTES", TakeIdleWatch},
    {"help", "h", nullptr, nullptr, "show this help and end", TakeHelp},
    {"version", nullptr, nullptr, nullptr, "show the version and end", TakeVersion},
};

// The option's name without its one or two leading dashes; empty for anything that is no option.
std::string OptionName(const std::string& argument)
{
    if (argument.size() > 2 && argument[0] == '-' && argument[1] == '-') return argument.substr(2);
    if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') return argument.substr(1);
    return {};
}

// Whether an argument is the next option rather than a value ("-5" is a value, "-root" is not).
bool LooksLikeOption(const std::string& argument)
{
    if (argument.size() < 2 || argument[0] != '-') return false;
    char c = argument[1];
    return c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The row of a name, taking a value or not; nullptr for a name that is none of ours. A flag
// written with "=value" is none of ours either.
const HostOption* FindOption(const std::string& name, bool hasValue)
{
    for (const HostOption& option : kHostOptions) {
        bool named = name == option.name || (option.alias && name == option.alias);
        if (named && (option.valueName != nullptr || !hasValue)) return &option;
    }
    return nullptr;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Reads the option that arguments[i] starts, with its value; returns the index of its last argument.
std::size_t ReadOption(Reading& r, const std::vector<std::string>& arguments, std::size_t i)
{
    std::string name = OptionName(arguments[i]);
    std::optional<std::string> value;
    if (std::size_t equals = name.find('='); equals != std::string::npos) {
        value = name.substr(equals + 1);
        name.erase(equals);
    }
    const HostOption* option = FindOption(name, value.has_value());
    if (!option) return i;
    if (!option->valueName) {
        option->take(r, {});
        return i;
    }
    // The option as it was typed, for the report.
    const std::string typed = arguments[i].substr(0, arguments[i].find('='));
    if (!value && i + 1 < arguments.size() && !LooksLikeOption(arguments[i + 1])) value = arguments[++i];
    if (!value) {
        r.line.problems.push_back(typed + ": " + option->missing);
    } else if (const char* problem = option->take(r, *value)) {
        r.line.problems.push_back(typed + " " + Quoted(*value) + ": " + problem);
    }
    return i;
}

// The window the options chose, once all of them have been seen.
void SettleWindow(Reading& r, const std::optional<std::string>& xscreensaverWindow)
{
    HackOptions& host = r.line.host;
    if (r.givenWindow) {
        host.mode = HackMode::GivenWindow;
        host.windowId = *r.givenWindow;
        return;
    }
    host.mode = r.rootOrOwn;
    if (host.mode != HackMode::RootWindow || !xscreensaverWindow || xscreensaverWindow->empty()) return;
    if (std::optional<std::uint64_t> id = ParseWindowId(*xscreensaverWindow)) {
        host.windowId = *id;
    } else {
        r.line.problems.push_back("XSCREENSAVER_WINDOW " + Quoted(*xscreensaverWindow) +
                                  ": not an X window id; drawing on the root window");
    }
}

CommandLine ReadHostOptions(const std::vector<std::string>& arguments,
                            const std::optional<std::string>& xscreensaverWindow)
{
    Reading r;
    for (std::size_t i = 0; i < arguments.size(); ++i) i = ReadOption(r, arguments, i);
    SettleWindow(r, xscreensaverWindow);
    if (r.answer) {
        r.line.task = *r.answer;
    } else if (!r.line.idleWatchMinutes.empty()) {
        r.line.task = Task::IdleWatch;
    } else if (r.line.task == Task::None && r.line.host.mode != HackMode::None) {
        r.line.task = Task::Hack;
    }
    return r.line;
}

// "  --volume N" and its help, the help starting in one column for all rows.
std::string UsageLine(const HostOption& option)
{
    std::string left = std::string("  --") + option.name;
    if (option.valueName) left += std::string(" ") + option.valueName;
    if (option.alias) left += std::string(", -") + option.alias;
    left.resize(std::max<std::size_t>(left.size() + 2, 24), ' ');
    return left + option.help + "\n";
}

} // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& arguments, bool noArgumentMeansSettings,
                            const std::optional<std::string>& xscreensaverWindow)
{
    CommandLine line;
    if (arguments.empty() && noArgumentMeansSettings) {
        line.task = Task::Dialog;
        return line;
    }
    line.task = TaskForSwitch(ModeSwitch(WithoutQuotes(arguments.empty() ? "" : arguments[0])));
    if (line.task == Task::Preview && arguments.size() > 1) line.previewWindow = WithoutQuotes(arguments[1]);
    if (line.task != Task::None) return line;
    return ReadHostOptions(arguments, xscreensaverWindow);
}

std::string UsageText()
{
    std::string text = "Usage: hollyvane-christmas /s | /c | /p WINDOW\n"
                       "       hollyvane-christmas [OPTION]...\n"
                       "A Christmas screen saver: a cosy room with a decorated tree, a calendar, a\n"
                       "clock, snow falling past the window, and music.\n"
                       "\n"
                       "As a Windows screen saver is started (the first argument; \"-\" counts as \"/\",\n"
                       "case is ignored, only the first two characters count):\n"
                       "  /s                    the scene on the whole screen\n"
                       "  /c                    the settings dialog\n"
                       "  /p WINDOW             a preview inside the window whose decimal id is WINDOW\n"
                       "\n"
                       "As a screen-saver host starts it (XScreenSaver, MATE, Xfce); each option\n"
                       "with one dash or two:\n";
    for (const HostOption& option : kHostOptions) text += UsageLine(option);
    text += "\nThe settings (music on or off, its volume) are kept in\n"
            "\"Hollyvane Christmas 2019/Settings.pref\" under $XDG_CONFIG_HOME (~/.config\n"
            "when it is not set); /c changes them.\n";
    return text;
}

std::string VersionText()
{
    return std::string("Hollyvane Christmas ") + HV_VERSION + "\n";
}

} // namespace app
