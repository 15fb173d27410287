// Recording fakes of the screen, input and clock facilities, for unit tests of the modes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace hv::test {

// Every call the fakes see, in order, as readable lines such as
// "DisplaySprite 103 0 60" or "LocalHour". Shared by the fakes of one FakeRuntime.
struct CallLog {
    std::vector<std::string> calls;

    void Add(std::string line) { calls.push_back(std::move(line)); }
    void Clear() { calls.clear(); }
    // The calls whose line starts with one of the prefixes, in order.
    std::vector<std::string> Only(std::initializer_list<const char*> prefixes) const;
    // Index of the first call equal to line at or after from, or -1.
    int Find(const std::string& line, std::size_t from = 0) const;
    int Count(const std::string& line) const;
};

std::string ColourText(platform::Rgb c); // "r,g,b"

// The sprites displayed, back to front, as "sprite x y"; a run of flakes
// (sprites 1 to 100) shows as the one entry "snow".
std::vector<std::string> DisplayedLayers(const CallLog& log);

// What was written on one sprite between its StartDrawing and StopDrawing:
// whether the page was wiped first, and each text as "font <n> '<text>' at <x> <y>".
struct Page {
    int sprite = 0;
    bool cleared = false;
    std::vector<std::string> lines;
    bool operator==(const Page& o) const { return sprite == o.sprite && cleared == o.cleared && lines == o.lines; }
};
// The pages drawn, in order; a sprite that could not be drawn on gives no page.
std::vector<Page> DrawnPages(const CallLog& log);
void PrintTo(const Page& page, std::ostream* os);

// A screen that keeps sprite sizes and rotations and records every call.
class FakeScreen : public platform::Screen {
public:
    explicit FakeScreen(CallLog& log) : log_(log) {}

    // What the next open returns (both kinds).
    int openResult = 1;
    // Sprites whose load fails.
    std::set<int> failingLoads;
    // Width of a text in the current font; by default 10 pixels per byte
    // plus the font number, so that fonts are told apart.
    std::function<int(int font, const std::string& text)> textWidth = [](int font, const std::string& text) {
        return static_cast<int>(text.size()) * 10 + font;
    };
    // Called at the end of every flip (e.g. to move a fake clock on).
    std::function<void()> onFlip;

    struct Sprite {
        int loadedWidth = 0, loadedHeight = 0;
        int width = 0, height = 0; // displayed size
        float angle = 0.0f;
    };
    std::map<int, Sprite> sprites;
    bool screenOpen = false;
    int drawingOn = 0; // sprite being drawn on, 0 when none
    int currentFont = -1;
    int flips = 0;

    int OpenScreen(int w, int h, int depth, const std::string& title, bool vsync, int refreshRate) override;
    int OpenWindowedScreen(std::uint64_t windowHandle, int x, int y, int w, int h, bool autoStretch, int rightOffset,
                           int bottomOffset) override;
    void MakeScreenTopmost() override;
    void CloseScreen() override;
    void ClearScreen(platform::Rgb colour) override;
    void FlipBuffers() override;
    void SetFrameRate(int framesPerSecond) override;
    void SpriteQuality(int quality) override;
    // Reads the size from the PNG header of the data (a PNG is 8 bytes of
    // signature, then the IHDR chunk with width and height).
    int LoadSprite(int sprite, const std::uint8_t* png) override;
    int SpriteWidth(int sprite) override;
    int SpriteHeight(int sprite) override;
    void ZoomSprite(int sprite, int w, int h) override;
    void RotateSprite(int sprite, float angle, int mode) override;
    void DisplaySprite(int sprite, int x, int y) override;
    int StartDrawing(int sprite) override;
    void StopDrawing() override;
    void DrawingFont(int font) override;
    int TextWidth(const std::string& text) override;
    void DrawText(int x, int y, const std::string& text, platform::Rgb front, platform::Rgb back) override;
    void Box(int x, int y, int w, int h, platform::Rgb colour) override;

private:
    CallLog& log_;
};

// Input whose examinations are scripted frame by frame.
class FakeInput : public platform::Input {
public:
    explicit FakeInput(CallLog& log) : log_(log) {}

    struct Frame {
        bool anyKey = false;
        int dx = 0, dy = 0;
        bool left = false, right = false;
        bool close = false;          // the system asked the screen to close
        bool activationLost = false; // another program's window took the activation
    };
    // Each ExamineKeyboard takes the next frame; when the script is used up,
    // afterScript is seen (by default a key, so that loops end).
    std::deque<Frame> script;
    Frame afterScript{true, 0, 0, false, false, false};
    // What the last examinations saw.
    Frame current;

    void ExamineKeyboard() override;
    void ExamineMouse() override;
    int KeyboardPushed(int key) override;
    int MouseDeltaX() override;
    int MouseDeltaY() override;
    int MouseButton(int button) override;
    void ReleaseMouse(int release) override;
    int CloseRequested() override;
    int ActivationLost() override;

private:
    CallLog& log_;
    Frame pending_;
};

// A clock whose time, elapsed count and random numbers are set by the test.
class FakeClock : public platform::Clock {
public:
    explicit FakeClock(CallLog& log) : log_(log) {}

    int year = 2026, month = 12, day = 24, hour = 18, minute = 30, second = 0, weekday = 4;
    std::int64_t elapsed = 0;
    // Added to elapsed after every reading.
    std::int64_t elapsedStep = 0;
    // Values Random hands out in order; when empty it returns its minimum
    // (or max when max < min). A value outside the range is handed out as it is.
    std::deque<int> randomValues;
    // When false, time readings and Random are not recorded (they are many).
    bool recordReadings = true;

    std::int64_t ElapsedMilliseconds() override;
    int LocalHour() override;
    int LocalMinute() override;
    int LocalSecond() override;
    int LocalDay() override;
    int LocalMonth() override;
    int LocalWeekday() override;
    std::string FormatLocalDate(const std::string& mask) override;
    int Random(int min, int max) override;

private:
    void Record(const std::string& line);
    CallLog& log_;
};

// The three fakes sharing one call log, and the runtime that hands them to a mode.
struct FakeRuntime {
    CallLog log;
    FakeScreen screen{log};
    FakeInput input{log};
    FakeClock clock{log};
    platform::Runtime runtime{&screen, &input, &clock};

    FakeRuntime() = default;
    FakeRuntime(const FakeRuntime&) = delete;
    FakeRuntime& operator=(const FakeRuntime&) = delete;
};

} // namespace hv::test
