// Dialog windows, their gadgets and events, and images shown in them: the runtime's gadget facility.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace platform {

// What the event wait hands out.
enum class WindowEvent { Other, Gadget, CloseWindow };

// OpenWindow options.
constexpr int kWindowSystemMenu = 1;     // caption with title, system menu and close box
constexpr int kWindowScreenCentered = 2; // centred on the primary display

// Positions and sizes of windows and gadgets are logical units of 1/96 inch;
// this is how the runtime turns one into pixels: round(v x DPI / 96), halves to even.
inline int LogicalToPixels(int logical, double dpiFactor)
{
    return static_cast<int>(std::nearbyint(logical * dpiFactor));
}

// Windows, gadgets and images are addressed by the numbers the program chose.
// An unknown number does nothing and reads 0.
class Gadgets {
public:
    virtual ~Gadgets() = default;

    // A top-level window whose client area is w x h logical units, shown and
    // activated at once; not resizable, no minimise or maximise box. With
    // kWindowScreenCentered, x and y are ignored. Non-zero on success.
    virtual int OpenWindow(int window, int x, int y, int w, int h, const std::string& title, int flags) = 0;
    // The client area's width in logical units, rounded to the nearest unit.
    virtual int WindowClientWidth(int window) = 0;

    // Decodes an embedded PNG (only its start is known) through the decoder
    // registry, keeping its transparency. 0 on failure: the image is then missing.
    virtual int LoadImage(int image, const std::uint8_t* png) = 0;
    // Resamples the image to w x h pixels with smoothing that respects alpha.
    virtual void ResizeImage(int image, int w, int h) = 0;
    virtual int ImageWidth(int image) = 0; // pixels
    virtual int ImageHeight(int image) = 0;
    // What an image gadget shows; 0 for a missing image.
    virtual std::uintptr_t ImageHandle(int image) = 0;
    virtual void FreeImage(int image) = 0;

    // Gadgets in the window opened last; top-left at (x, y), sizes in logical units.
    // An image gadget takes the pixel size of its image whatever w and h say.
    virtual void ImageGadget(int gadget, int x, int y, int w, int h, std::uintptr_t imageHandle) = 0;
    virtual void TextGadget(int gadget, int x, int y, int w, int h, const std::string& text, bool centred) = 0;
    virtual void ButtonGadget(int gadget, int x, int y, int w, int h, const std::string& text, bool defaultButton) = 0;
    virtual void FrameGadget(int gadget, int x, int y, int w, int h, const std::string& text) = 0;
    virtual void CheckBoxGadget(int gadget, int x, int y, int w, int h, const std::string& text) = 0;
    // A horizontal slider over minimum..maximum, starting at position 0.
    virtual void TrackBarGadget(int gadget, int x, int y, int w, int h, int minimum, int maximum) = 0;

    // Check box: 1 checked, 0 not. Track bar: the position, limited to its range.
    // Setting a state raises no event.
    virtual void SetGadgetState(int gadget, int state) = 0;
    virtual int GetGadgetState(int gadget) = 0;
    virtual void SetGadgetText(int gadget, const std::string& text) = 0;

    // Blocks until the next event of the program's windows. A close request
    // raises CloseWindow and leaves the window standing.
    virtual WindowEvent WaitWindowEvent() = 0;
    // The gadget that raised the event WaitWindowEvent returned last.
    virtual int EventGadget() = 0;

    // Opens a web address in the user's default browser, not waiting for it;
    // nothing is reported when that fails.
    virtual void OpenUrl(const std::string& url) = 0;
};

// The runtime's queue of window events, handed out one at a time. An event
// equal to the one still waiting at the end of the queue is not queued again.
class WindowEventQueue {
public:
    struct Entry {
        WindowEvent kind = WindowEvent::Other;
        int gadget = 0;
        bool operator==(const Entry& o) const { return kind == o.kind && gadget == o.gadget; }
    };

    void Push(WindowEvent kind, int gadget = 0)
    {
        const Entry entry{kind, gadget};
        if (!entries_.empty() && entries_.back() == entry) {
            return;
        }
        entries_.push_back(entry);
    }
    bool Empty() const { return entries_.empty(); }
    // The oldest event; an Other event when the queue is empty.
    Entry Pop()
    {
        if (entries_.empty()) {
            return Entry{};
        }
        const Entry entry = entries_.front();
        entries_.pop_front();
        return entry;
    }

private:
    std::deque<Entry> entries_;
};

// Straight-alpha 32-bit pixels, 4 bytes each in the order blue, green, red,
// alpha, rows top-down without padding.
struct ImagePixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
};

// Resamples to w x h pixels (each at least 1): area averaging where the image
// shrinks, bilinear where it grows, both on premultiplied colour so that
// transparent pixels lend no colour to the edges.
ImagePixels ResizePixels(const ImagePixels& source, int w, int h);

} // namespace platform
