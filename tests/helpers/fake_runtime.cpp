// Recording fakes of the screen, input and clock facilities.
#include "helpers/fake_runtime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace hv::test {

namespace {

std::string Line(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}

std::string Num(int v)
{
    return std::to_string(v);
}

std::string Num(long long v)
{
    return std::to_string(v);
}

// Shortest text that reads back as the same float ("329", "359.9").
std::string Num(float v)
{
    char buf[32];
    if (v == static_cast<float>(static_cast<long long>(v)) && v > -1e9f && v < 1e9f) {
        return std::to_string(static_cast<long long>(v));
    }
    for (int digits = 1; digits < 12; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    return buf;
}

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

} // namespace

std::vector<std::string> CallLog::Only(std::initializer_list<const char*> prefixes) const
{
    std::vector<std::string> out;
    for (const std::string& c : calls) {
        for (const char* p : prefixes) {
            if (c.compare(0, std::strlen(p), p) == 0) {
                out.push_back(c);
                break;
            }
        }
    }
    return out;
}

int CallLog::Find(const std::string& line, std::size_t from) const
{
    for (std::size_t i = from; i < calls.size(); ++i) {
        if (calls[i] == line) return static_cast<int>(i);
    }
    return -1;
}

int CallLog::Count(const std::string& line) const
{
    int n = 0;
    for (const std::string& c : calls) n += (c == line);
    return n;
}

std::string ColourText(platform::Rgb c)
{
    return Num(c.r) + "," + Num(c.g) + "," + Num(c.b);
}

std::vector<std::string> DisplayedLayers(const CallLog& log)
{
    std::vector<std::string> layers;
    for (const std::string& call : log.Only({"DisplaySprite "})) {
        const int sprite = std::atoi(call.c_str() + std::strlen("DisplaySprite "));
        const bool flake = sprite >= 1 && sprite <= 100;
        if (flake && !layers.empty() && layers.back() == "snow") continue;
        layers.push_back(flake ? "snow" : call.substr(std::strlen("DisplaySprite ")));
    }
    return layers;
}

std::vector<Page> DrawnPages(const CallLog& log)
{
    std::vector<Page> pages;
    bool open = false;
    int font = -1;
    for (const std::string& call : log.calls) {
        if (call.rfind("StartDrawing ", 0) == 0) {
            pages.push_back(Page{std::atoi(call.c_str() + std::strlen("StartDrawing ")), false, {}});
            open = true;
        } else if (call == "StopDrawing") {
            open = false;
        } else if (call.rfind("DrawingFont ", 0) == 0) {
            font = std::atoi(call.c_str() + std::strlen("DrawingFont "));
        } else if (open && call.rfind("Box 660 485 151 139 255,255,255", 0) == 0) {
            pages.back().cleared = true;
        } else if (open && call.rfind("DrawText ", 0) == 0) {
            // "DrawText x y 'text' 0,0,0 255,255,255": black on white is the only kind the room draws.
            int x = 0, y = 0, used = 0;
            std::sscanf(call.c_str(), "DrawText %d %d %n", &x, &y, &used);
            const std::string rest = call.substr(static_cast<std::size_t>(used));
            const std::size_t close = rest.rfind('\'');
            const std::string colours = rest.substr(close + 1);
            std::string line = "font " + Num(font) + " " + rest.substr(0, close + 1) + " at " + Num(x) + " " + Num(y);
            if (colours != " 0,0,0 255,255,255") line += colours;
            pages.back().lines.push_back(line);
        }
    }
    // A sprite that could not be drawn on has an empty, unwiped page.
    std::vector<Page> drawn;
    for (const Page& page : pages) {
        if (page.cleared || !page.lines.empty()) drawn.push_back(page);
    }
    return drawn;
}

void PrintTo(const Page& page, std::ostream* os)
{
    *os << "sprite " << page.sprite << (page.cleared ? " (wiped)" : "") << ":";
    for (const std::string& line : page.lines) *os << " [" << line << "]";
}

// ---- FakeScreen ----

int FakeScreen::OpenScreen(int w, int h, int depth, const std::string& title, bool vsync, int refreshRate)
{
    log_.Add(
        Line({"OpenScreen", Num(w), Num(h), Num(depth), Quoted(title), vsync ? "vsync" : "novsync", Num(refreshRate)}));
    screenOpen = openResult != 0;
    return openResult;
}

int FakeScreen::OpenWindowedScreen(std::uint64_t windowHandle, int x, int y, int w, int h, bool autoStretch,
                                   int rightOffset, int bottomOffset)
{
    log_.Add(Line({"OpenWindowedScreen", Num(static_cast<long long>(windowHandle)), Num(x), Num(y), Num(w), Num(h),
                   autoStretch ? "stretch" : "nostretch", Num(rightOffset), Num(bottomOffset)}));
    screenOpen = openResult != 0;
    return openResult;
}

void FakeScreen::MakeScreenTopmost()
{
    log_.Add("MakeScreenTopmost");
}

void FakeScreen::CloseScreen()
{
    log_.Add("CloseScreen");
    screenOpen = false;
}

void FakeScreen::ClearScreen(platform::Rgb colour)
{
    log_.Add(Line({"ClearScreen", ColourText(colour)}));
}

void FakeScreen::FlipBuffers()
{
    log_.Add("FlipBuffers");
    ++flips;
    if (onFlip) onFlip();
}

void FakeScreen::SetFrameRate(int framesPerSecond)
{
    log_.Add(Line({"SetFrameRate", Num(framesPerSecond)}));
}

void FakeScreen::SpriteQuality(int quality)
{
    log_.Add(Line({"SpriteQuality", Num(quality)}));
}

int FakeScreen::LoadSprite(int sprite, const std::uint8_t* png)
{
    log_.Add(Line({"LoadSprite", Num(sprite)}));
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (failingLoads.count(sprite) || png == nullptr || std::memcmp(png, signature, 8) != 0) {
        sprites.erase(sprite);
        return 0;
    }
    Sprite s;
    s.loadedWidth = s.width = static_cast<int>(BigEndian32(png + 16));
    s.loadedHeight = s.height = static_cast<int>(BigEndian32(png + 20));
    sprites[sprite] = s;
    return 1;
}

int FakeScreen::SpriteWidth(int sprite)
{
    auto it = sprites.find(sprite);
    return it == sprites.end() ? 0 : it->second.width;
}

int FakeScreen::SpriteHeight(int sprite)
{
    auto it = sprites.find(sprite);
    return it == sprites.end() ? 0 : it->second.height;
}

void FakeScreen::ZoomSprite(int sprite, int w, int h)
{
    log_.Add(Line({"ZoomSprite", Num(sprite), Num(w), Num(h)}));
    auto it = sprites.find(sprite);
    if (it == sprites.end()) return;
    it->second.width = w;
    it->second.height = h;
}

void FakeScreen::RotateSprite(int sprite, float angle, int mode)
{
    log_.Add(Line({"RotateSprite", Num(sprite), Num(angle), Num(mode)}));
    auto it = sprites.find(sprite);
    if (it == sprites.end()) return;
    it->second.angle = mode == platform::kRotateAbsolute ? angle : it->second.angle + angle;
}

void FakeScreen::DisplaySprite(int sprite, int x, int y)
{
    log_.Add(Line({"DisplaySprite", Num(sprite), Num(x), Num(y)}));
}

int FakeScreen::StartDrawing(int sprite)
{
    log_.Add(Line({"StartDrawing", Num(sprite)}));
    drawingOn = sprites.count(sprite) ? sprite : 0;
    return drawingOn != 0;
}

void FakeScreen::StopDrawing()
{
    log_.Add("StopDrawing");
    drawingOn = 0;
}

void FakeScreen::DrawingFont(int font)
{
    log_.Add(Line({"DrawingFont", Num(font)}));
    currentFont = font;
}

int FakeScreen::TextWidth(const std::string& text)
{
    log_.Add(Line({"TextWidth", Quoted(text)}));
    return textWidth(currentFont, text);
}

void FakeScreen::DrawText(int x, int y, const std::string& text, platform::Rgb front, platform::Rgb back)
{
    log_.Add(Line({"DrawText", Num(x), Num(y), Quoted(text), ColourText(front), ColourText(back)}));
}

void FakeScreen::Box(int x, int y, int w, int h, platform::Rgb colour)
{
    log_.Add(Line({"Box", Num(x), Num(y), Num(w), Num(h), ColourText(colour)}));
}

// ---- FakeInput ----

void FakeInput::ExamineKeyboard()
{
    log_.Add("ExamineKeyboard");
    if (script.empty()) {
        pending_ = afterScript;
    } else {
        pending_ = script.front();
        script.pop_front();
    }
    current.anyKey = pending_.anyKey;
    current.close = pending_.close;
    current.activationLost = pending_.activationLost;
}

void FakeInput::ExamineMouse()
{
    log_.Add("ExamineMouse");
    current.dx = pending_.dx;
    current.dy = pending_.dy;
    current.left = pending_.left;
    current.right = pending_.right;
}

int FakeInput::KeyboardPushed(int key)
{
    log_.Add(Line({"KeyboardPushed", Num(key)}));
    return key == -1 && current.anyKey ? 1 : 0;
}

int FakeInput::MouseDeltaX()
{
    log_.Add("MouseDeltaX");
    return current.dx;
}

int FakeInput::MouseDeltaY()
{
    log_.Add("MouseDeltaY");
    return current.dy;
}

int FakeInput::MouseButton(int button)
{
    log_.Add(Line({"MouseButton", Num(button)}));
    if (button == 1) return current.left ? 1 : 0;
    if (button == 2) return current.right ? 1 : 0;
    return 0;
}

void FakeInput::ReleaseMouse(int release)
{
    log_.Add(Line({"ReleaseMouse", Num(release)}));
    current = Frame{};
}

int FakeInput::CloseRequested()
{
    log_.Add("CloseRequested");
    return current.close ? 1 : 0;
}

int FakeInput::ActivationLost()
{
    log_.Add("ActivationLost");
    return current.activationLost ? 1 : 0;
}

// ---- FakeClock ----

void FakeClock::Record(const std::string& line)
{
    if (recordReadings) log_.Add(line);
}

std::int64_t FakeClock::ElapsedMilliseconds()
{
    Record("ElapsedMilliseconds");
    std::int64_t now = elapsed;
    elapsed += elapsedStep;
    return now;
}

int FakeClock::LocalHour()
{
    Record("LocalHour");
    return hour;
}

int FakeClock::LocalMinute()
{
    Record("LocalMinute");
    return minute;
}

int FakeClock::LocalSecond()
{
    Record("LocalSecond");
    return second;
}

int FakeClock::LocalDay()
{
    Record("LocalDay");
    return day;
}

int FakeClock::LocalMonth()
{
    Record("LocalMonth");
    return month;
}

int FakeClock::LocalWeekday()
{
    Record("LocalWeekday");
    return weekday;
}

std::string FakeClock::FormatLocalDate(const std::string& mask)
{
    Record(Line({"FormatLocalDate", Quoted(mask)}));
    return platform::FormatDate(mask, year, month, day, hour, minute, second);
}

int FakeClock::Random(int min, int max)
{
    Record(Line({"Random", Num(min), Num(max)}));
    if (!randomValues.empty()) {
        int v = randomValues.front();
        randomValues.pop_front();
        return v;
    }
    return max < min ? max : min;
}

} // namespace hv::test
