// A window's pixels shared with the X server (MIT-SHM), sent on a connection of their own without a round trip a frame.
#include "platform/sdl/sdl_native.h"
#include "platform/x11/x11_sdl.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// The connections of the canvases: an error on one of them (the window
// destroyed under it) makes that canvas of no more use; others go on to
// the handler that was in place.
std::vector<Display*> canvasDisplays;
std::vector<Display*> failedDisplays;
XErrorHandler otherHandler = nullptr;

int NoteCanvasError(Display* display, XErrorEvent* e)
{
    if (std::find(canvasDisplays.begin(), canvasDisplays.end(), display) != canvasDisplays.end()) {
        failedDisplays.push_back(display);
        return 0;
    }
    return otherHandler ? otherHandler(display, e) : 0;
}

bool Failed(Display* display)
{
    return std::find(failedDisplays.begin(), failedDisplays.end(), display) != failedDisplays.end();
}

void Forget(Display* display)
{
    canvasDisplays.erase(std::remove(canvasDisplays.begin(), canvasDisplays.end(), display), canvasDisplays.end());
    failedDisplays.erase(std::remove(failedDisplays.begin(), failedDisplays.end(), display), failedDisplays.end());
}

// The window's visual, when its pixels are 32 bits with red, green and blue
// in the three low bytes (the depths 24 and 32 of every X server at hand).
bool PlainVisual(Display* display, Window window, Visual*& visual, int& depth)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a) || Failed(display)) return false;
    visual = a.visual;
    depth = a.depth;
    return (depth == 24 || depth == 32) && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
           visual->blue_mask == 0xFF;
}

class X11SharedCanvas final : public SharedCanvas {
public:
    ~X11SharedCanvas() override
    {
        if (attached_) {
            XShmDetach(display_, &shm_);
            XSync(display_, False);
        }
        if (image_) {
            image_->data = nullptr;
            XDestroyImage(image_);
        }
        if (shm_.shmaddr && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
        if (gc_) XFreeGC(display_, gc_);
        Forget(display_);
        XCloseDisplay(display_);
    }

    std::uint8_t* Pixels() override { return reinterpret_cast<std::uint8_t*>(image_->data); }
    int Pitch() const override { return image_->bytes_per_line; }
    int Width() const override { return image_->width; }
    int Height() const override { return image_->height; }

    bool Ready() override
    {
        if (Failed(display_)) return false;
        if (!sent_) return true;
        XEvent e;
        // The word that it has read them came while the frame slept; if it
        // has not, the round trip makes sure the X server is done with them.
        if (!XCheckTypedEvent(display_, completion_, &e)) {
            XSync(display_, False);
            while (XCheckTypedEvent(display_, completion_, &e)) {}
        }
        sent_ = false;
        return !Failed(display_);
    }

    void Send(const SDL_Rect* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const SDL_Rect& r = rects[i];
            XShmPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                         static_cast<unsigned>(r.h), i == count - 1 ? True : False);
        }
        if (count > 0) sent_ = true;
        XFlush(display_);
    }

    bool Open(Display* display, Window window, int width, int height);

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool attached_ = false;
    bool sent_ = false;
    int completion_ = 0;
};

bool X11SharedCanvas::Open(Display* display, Window window, int width, int height)
{
    display_ = display;
    window_ = window;
    canvasDisplays.push_back(display);
    Visual* visual = nullptr;
    int depth = 0;
    if (!XShmQueryExtension(display) || !PlainVisual(display, window, visual, depth)) return false;
    image_ = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm_,
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image_ || image_->bits_per_pixel != 32 || image_->byte_order != LSBFirst) return false;
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
    if (shm_.shmid < 0) return false;
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    if (shm_.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        return false;
    }
    // The X server on another machine cannot attach it: the error says so.
    attached_ = XShmAttach(display, &shm_) != 0;
    XSync(display, False);
    // Gone once both sides have let go of it, whatever becomes of the program.
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    if (!attached_ || Failed(display)) return false;
    gc_ = XCreateGC(display, window, 0, nullptr);
    completion_ = XShmGetEventBase(display) + ShmCompletion;
    return gc_ != nullptr;
}

} // namespace

std::unique_ptr<SharedCanvas> OpenSharedCanvas(SDL_Window* window, int width, int height)
{
    Display* sdlDisplay = nullptr;
    Window id = 0;
    if (width <= 0 || height <= 0 || !X11WindowOf(window, sdlDisplay, id)) return nullptr;
    // A connection of its own: the X server's word that it has read the
    // pixels comes there, where nothing waits for it and nothing wakes.
    Display* display = XOpenDisplay(DisplayString(sdlDisplay));
    if (!display) return nullptr;
    if (canvasDisplays.empty() && failedDisplays.empty()) {
        XErrorHandler before = XSetErrorHandler(NoteCanvasError);
        if (before != NoteCanvasError) otherHandler = before;
    }
    auto canvas = std::make_unique<X11SharedCanvas>();
    if (!canvas->Open(display, id, width, height)) return nullptr;
    return canvas;
}

} // namespace platform
