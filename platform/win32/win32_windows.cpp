// The window facility over Win32: child windows inside other programs' windows, their messages and timers.
//
// Provides: child windows (no caption, border or frame, shown at once)
// inside any window named by its handle, also ones that keep filling their
// parent (checked at every wait, as another program's window cannot be
// watched), and plain top-level windows; the desktop window; the client size
// of any window; maximised and normal states; window timers;
// the event wait, one posted message per call, every message going to the
// program's window callback first.
// Leaves out: gadgets (platform/win32/gadgets.cpp).
#include "platform/backends.h"
#include "platform/system.h"
#include "platform/windows.h"
#include "platform/win32/win32.h"

#include <cmath>
#include <map>

namespace platform {

namespace {

constexpr wchar_t kWindowClass[] = L"HollyvaneChristmasWindow";

WindowCallback gCallback = nullptr;

// A handle as the system hands it around: 32 significant bits, sign-extended.
HWND ToHwnd(WindowHandle handle)
{
    return reinterpret_cast<HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(handle)));
}

WindowHandle FromHwnd(HWND window)
{
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}

int Pixels(int logical)
{
    return static_cast<int>(std::nearbyint(logical * SystemDpi() / 96.0));
}

// A message that ends what a window is for (its destruction, a close
// request, the end of the session), as the window procedure saw it, kept
// until a wait hands it out; 0 when none came. The system sends some of
// these straight to the window procedure (GetMessage never returns a sent
// message), also while the thread is busy elsewhere waiting on another
// thread, between two waits.
UINT gEnding = 0;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if ((message == WM_DESTROY || message == WM_CLOSE || message == WM_ENDSESSION) && gEnding == 0) {
        gEnding = message;
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    }
    if (gCallback) {
        return static_cast<LRESULT>(gCallback(FromHwnd(window), static_cast<int>(message),
                                              static_cast<std::uintptr_t>(wParam), static_cast<std::intptr_t>(lParam)));
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterWindowClass()
{
    static bool registered = false;
    if (registered) return true;
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = WindowProcedure;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hIcon = LoadIconW(cls.hInstance, MAKEINTRESOURCEW(1));
    cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    cls.lpszClassName = kWindowClass;
    registered = RegisterClassExW(&cls) != 0;
    return registered;
}

class Win32Windows final : public Windows {
public:
    bool GetClientRect(WindowHandle window, ClientRect& rect) override
    {
        HWND hwnd = ToHwnd(window);
        RECT r{};
        if (!hwnd || !IsWindow(hwnd) || !::GetClientRect(hwnd, &r)) return false;
        rect.right = r.right;
        rect.bottom = r.bottom;
        return true;
    }

    int OpenWindow(int window, int x, int y, int w, int h, const std::string& title, int options,
                   WindowHandle parent) override
    {
        CloseWindow(window);
        if (!RegisterWindowClass()) return 0;
        const bool child = (options & kWindowChild) != 0;
        HWND parentWindow = ToHwnd(parent);
        if (child && (!parentWindow || !IsWindow(parentWindow))) return 0;
        DWORD style = WS_VISIBLE | WS_CLIPCHILDREN;
        int left = Pixels(x), top = Pixels(y), width = Pixels(w), height = Pixels(h);
        const bool fills = child && (options & kWindowFillParent) != 0;
        if (fills) {
            RECT client{};
            ::GetClientRect(parentWindow, &client);
            left = top = 0;
            width = client.right;
            height = client.bottom;
        }
        if (child) {
            style |= WS_CHILD;
        } else {
            style |= WS_OVERLAPPEDWINDOW;
            RECT outer{0, 0, width, height};
            AdjustWindowRectEx(&outer, style, FALSE, 0);
            width = outer.right - outer.left;
            height = outer.bottom - outer.top;
        }
        HWND hwnd = CreateWindowExW(0, kWindowClass, Widen(title).c_str(), style, left, top, width, height,
                                    child ? parentWindow : nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!hwnd) return 0;
        windows_[window] = hwnd;
        if (fills) filling_[window] = parentWindow;
        return 1;
    }

    WindowHandle WindowID(int window) override
    {
        HWND hwnd = Find(window);
        return hwnd ? FromHwnd(hwnd) : 0;
    }

    WindowHandle DesktopWindow() override { return FromHwnd(GetDesktopWindow()); }

    void SetWindowCallback(WindowCallback callback) override { gCallback = callback; }

    void SetWindowState(int window, WindowState state) override
    {
        HWND hwnd = Find(window);
        if (!hwnd) return;
        ShowWindow(hwnd, state == WindowState::Maximised ? SW_MAXIMIZE : SW_RESTORE);
    }

    void AddWindowTimer(int window, int timer, int milliseconds) override
    {
        HWND hwnd = Find(window);
        if (!hwnd) return;
        SetTimer(hwnd, static_cast<UINT_PTR>(timer), static_cast<UINT>(milliseconds > 0 ? milliseconds : 1), nullptr);
    }

    int WaitWindowEvent() override
    {
        // A message sent by another program's thread (the host destroying
        // the pane under the preview) runs inside GetMessage; a posted
        // WM_NULL wakes it then, since a destroyed window gets nothing more.
        // An ending that came before this wait comes out at once.
        if (gEnding != 0) return TakeEnding();
        // The window procedure has seen the size message already.
        if (FollowParents()) return WM_SIZE;
        MSG msg{};
        if (GetMessageW(&msg, nullptr, 0, 0) < 0) return 0;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (gEnding != 0) return TakeEnding();
        return static_cast<int>(msg.message);
    }

    std::intptr_t DefWindowProc(WindowHandle window, int message, std::uintptr_t wParam,
                                std::intptr_t lParam) override
    {
        return static_cast<std::intptr_t>(DefWindowProcW(ToHwnd(window), static_cast<UINT>(message),
                                                         static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)));
    }

    void Release()
    {
        // Destroying a window sends it messages the callback must not see:
        // the release is already under way.
        gCallback = nullptr;
        for (auto& entry : windows_) {
            if (IsWindow(entry.second)) DestroyWindow(entry.second);
        }
        windows_.clear();
        filling_.clear();
        gEnding = 0;
    }

private:
    // The ending the window procedure saw, handed out once.
    static int TakeEnding()
    {
        const UINT message = gEnding;
        gEnding = 0;
        return static_cast<int>(message);
    }

    // Children that fill a parent whose size has changed take its new size;
    // true when one did.
    bool FollowParents()
    {
        bool moved = false;
        for (const auto& [window, parent] : filling_) {
            HWND hwnd = Find(window);
            RECT wanted{}, now{};
            if (!hwnd || !IsWindow(parent) || !::GetClientRect(parent, &wanted) || !::GetClientRect(hwnd, &now)) continue;
            if (wanted.right == now.right && wanted.bottom == now.bottom) continue;
            MoveWindow(hwnd, 0, 0, wanted.right, wanted.bottom, TRUE);
            moved = true;
        }
        return moved;
    }

    HWND Find(int window)
    {
        auto it = windows_.find(window);
        if (it == windows_.end() || !IsWindow(it->second)) return nullptr;
        return it->second;
    }

    void CloseWindow(int window)
    {
        auto it = windows_.find(window);
        if (it == windows_.end()) return;
        if (IsWindow(it->second)) DestroyWindow(it->second);
        windows_.erase(it);
        filling_.erase(window);
    }

    std::map<int, HWND> windows_;
    std::map<int, HWND> filling_;  // the windows that fill their parent, with the parent
};

Win32Windows& Instance()
{
    static Win32Windows windows;
    return windows;
}

} // namespace

Windows& NativeWindowsBackend() { return Instance(); }

void ReleaseWindows() { Instance().Release(); }

} // namespace platform
