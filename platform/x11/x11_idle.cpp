// The X server's idle time (the MIT-SCREEN-SAVER extension, libXss): the idle watcher's signal on plain X11.
//
// The idle time is the time since the last keyboard or pointer input the
// server saw; a program that calls XResetScreenSaver (a video player, through
// xdg-screensaver reset) sets it back to 0, which is how X11 holds idle back.
// The server's own screen saver and its timeout are left as they are: the
// watcher only reads.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <memory>

#include "platform/backends.h"
#include "platform/idle.h"

namespace platform {

namespace {

// While the user is away, the first input is looked for this often.
constexpr int kActivePollMs = 250;

class XScreenSaverIdleSource final : public IdleSource {
public:
    ~XScreenSaverIdleSource() override
    {
        if (info_) XFree(info_);
        if (display_) XCloseDisplay(display_);
    }

    std::string Name() const override { return "MIT-SCREEN-SAVER"; }

    bool Begin(std::uint32_t idleMs) override
    {
        idleMs_ = idleMs;
        // The program's own handler for a lost server goes in place (our
        // definition of XSetIOErrorHandler, x11_display_loss.cpp).
        XSetIOErrorHandler(nullptr);
        display_ = XOpenDisplay(nullptr);
        int event = 0;
        int error = 0;
        if (!display_ || !XScreenSaverQueryExtension(display_, &event, &error)) return false;
        info_ = XScreenSaverAllocInfo();
        return info_ && IdleTime(last_);
    }

    void PrepareWait(std::vector<int>& descriptors, int& timeoutMs) override
    {
        descriptors.push_back(ConnectionNumber(display_));
        unsigned long idle = 0;
        if (!IdleTime(idle)) return;
        const long left = idle_ ? kActivePollMs : static_cast<long>(idleMs_) - static_cast<long>(idle);
        const int wait = left < 0 ? 0 : static_cast<int>(left);
        if (timeoutMs < 0 || wait < timeoutMs) timeoutMs = wait;
    }

    void Collect(std::vector<IdleEvent>& events) override
    {
        while (XPending(display_) > 0) {
            XEvent ignored;
            XNextEvent(display_, &ignored);
        }
        unsigned long idle = 0;
        if (!IdleTime(idle)) return;
        if (!idle_ && idle >= idleMs_) {
            idle_ = true;
            events.push_back(IdleEvent::Idle);
        } else if (idle_ && idle < last_) {
            idle_ = false;
            events.push_back(IdleEvent::Active);
        }
        last_ = idle;
    }

private:
    bool IdleTime(unsigned long& idle)
    {
        if (!XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_)) return false;
        idle = info_->idle;
        return true;
    }

    Display* display_ = nullptr;
    XScreenSaverInfo* info_ = nullptr;
    std::uint32_t idleMs_ = 0;
    unsigned long last_ = 0;
    bool idle_ = false;
};

} // namespace

std::unique_ptr<IdleSource> NewXScreenSaverIdleSource()
{
    return std::make_unique<XScreenSaverIdleSource>();
}

} // namespace platform
