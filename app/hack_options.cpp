// The options a Unix screen-saver host passes (XScreenSaver, MATE, Xfce), read beside the Windows-style switch.
#include "app/hack_options.h"

#include <algorithm>
#include <cstddef>

namespace app {

namespace {

// X window ids are 32-bit values (29 bits in practice); anything larger would be cut short.
constexpr std::uint64_t kLargestWindowId = 0xFFFFFFFFu;
constexpr int kLowestVolume = 0;
constexpr int kHighestVolume = 100;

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

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

} // namespace

HackOptions ParseHackOptions(const std::vector<std::string>& arguments,
                             const std::optional<std::string>& xscreensaverWindow)
{
    HackOptions options;
    std::optional<std::uint64_t> givenWindow;
    HackMode rootOrOwn = HackMode::None;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = OptionName(arguments[i]);
        std::optional<std::string> value;
        std::size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
        }

        if (!value) {
            if (name == "root") {
                rootOrOwn = HackMode::RootWindow;
                continue;
            }
            if (name == "window") {
                rootOrOwn = HackMode::OwnWindow;
                continue;
            }
            if (name == "music") {
                options.playMusic = true;
                continue;
            }
            if (name == "no-music") {
                options.playMusic = false;
                continue;
            }
        }
        if (name != "window-id" && name != "volume") continue;

        // The option as it was typed, for the report.
        const std::string typed = arguments[i].substr(0, arguments[i].find('='));
        if (!value && i + 1 < arguments.size() && !LooksLikeOption(arguments[i + 1])) value = arguments[++i];

        if (name == "window-id") {
            if (!value) {
                options.problems.push_back(typed + ": no window id follows");
            } else if (std::optional<std::uint64_t> id = ParseWindowId(*value)) {
                givenWindow = id;
            } else {
                options.problems.push_back(typed + " " + Quoted(*value) + ": not an X window id");
            }
        } else {
            if (!value) {
                options.problems.push_back(typed + ": no volume follows");
            } else if (std::optional<int> volume = ParseVolume(*value)) {
                options.musicVolume = volume;
            } else {
                options.problems.push_back(typed + " " + Quoted(*value) + ": not a whole number");
            }
        }
    }

    if (givenWindow) {
        options.mode = HackMode::GivenWindow;
        options.windowId = *givenWindow;
    } else if (rootOrOwn == HackMode::RootWindow) {
        options.mode = HackMode::RootWindow;
        if (xscreensaverWindow && !xscreensaverWindow->empty()) {
            if (std::optional<std::uint64_t> id = ParseWindowId(*xscreensaverWindow)) {
                options.windowId = *id;
            } else {
                options.problems.push_back("XSCREENSAVER_WINDOW " + Quoted(*xscreensaverWindow) +
                                           ": not an X window id; drawing on the root window");
            }
        }
    } else {
        options.mode = rootOrOwn;
    }
    return options;
}

} // namespace app
