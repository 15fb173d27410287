// The window facility over Win32: child windows inside other programs' windows, their messages and timers.
//
// Provides: child windows (no caption, border or frame, shown at once)
// inside any window named by its handle, also ones that keep filling their
// parent (checked at every wait, as another program's window cannot be
// watched), and plain top-level windows; the desktop window; the client size
// of any window; maximised and normal states; window timers;
// the event wait, one message per call, each in the program's own terms:
// the Win32 message codes stay in this file.
// Leaves out: gadgets (platform/win32/gadgets.cpp).
#include "platform/backends.h"
#include "platform/system.h"
#include "platform/windows.h"
#include "platform/win32/win32.h"

#include <cmath>
#include <map>
#include <utility>

namespace platform {

namespace {

constexpr wchar_t kWindowClass[] = L"HollyvaneChristmasWindow";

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
// until a wait hands it out; Kind::Other when none came. The system sends
// some of these straight to the window procedure (GetMessage never returns a
// sent message), also while the thread is busy elsewhere waiting on another
// thread, between two waits.
WindowMessage gEnding;
// The last new size of a window, as the window procedure saw it (the system
// sends WM_SIZE straight to it), kept until a wait hands it out.
WindowMessage gNewSize;
// While the windows are released, the window procedure only does the default.
bool gReleasing = false;

// The program's terms for a message that ends what a window is for; Other for any other.
WindowMessage::Kind EndingKind(UINT message)
{
    switch (message) {
    case WM_DESTROY:
        return WindowMessage::Kind::Gone;
    case WM_CLOSE:
        return WindowMessage::Kind::CloseRequest;
    case WM_ENDSESSION:
        return WindowMessage::Kind::EndOfSession;
    default:
        return WindowMessage::Kind::Other;
    }
}

// Ending messages are kept for the wait and handled no further: a close
// request does not destroy the window (the program decides what follows).
// A new size is kept for the wait too.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (gReleasing) return DefWindowProcW(window, message, wParam, lParam);
    const WindowMessage::Kind ending = EndingKind(message);
    if (ending != WindowMessage::Kind::Other) {
        if (gEnding.kind == WindowMessage::Kind::Other) {
            gEnding = WindowMessage{ending, FromHwnd(window), 0, {}};
            PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
        }
        return 0;
    }
    if (message == WM_SIZE) {
        gNewSize = WindowMessage{WindowMessage::Kind::NewSize, FromHwnd(window), 0,
                                 WindowSize{LOWORD(lParam), HIWORD(lParam)}};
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

    WindowMessage WaitWindowEvent() override
    {
        // A message sent by another program's thread (the host destroying
        // the pane under the preview) runs inside GetMessage; a posted
        // WM_NULL wakes it then, since a destroyed window gets nothing more.
        // An ending or a new size that came before this wait comes out at once.
        FollowParents();
        if (const WindowMessage kept = TakeKept(); kept.kind != WindowMessage::Kind::Other) return kept;
        MSG msg{};
        if (GetMessageW(&msg, nullptr, 0, 0) < 0) return WindowMessage{};
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (const WindowMessage kept = TakeKept(); kept.kind != WindowMessage::Kind::Other) return kept;
        if (msg.message == WM_TIMER)
            return WindowMessage{WindowMessage::Kind::Tick, FromHwnd(msg.hwnd), static_cast<int>(msg.wParam), {}};
        return WindowMessage{WindowMessage::Kind::Other, FromHwnd(msg.hwnd), 0, {}};
    }

    void Release()
    {
        // Destroying a window sends it messages nobody is to wait for: the
        // release is already under way.
        gReleasing = true;
        for (auto& entry : windows_) {
            if (IsWindow(entry.second)) DestroyWindow(entry.second);
        }
        windows_.clear();
        filling_.clear();
        gEnding = WindowMessage{};
        gNewSize = WindowMessage{};
        gReleasing = false;
    }

private:
    // The ending the window procedure saw, else the new size it saw, handed
    // out once; Kind::Other when there is neither.
    static WindowMessage TakeKept()
    {
        WindowMessage kept;
        if (gEnding.kind != WindowMessage::Kind::Other) {
            std::swap(kept, gEnding);
        } else if (gNewSize.kind != WindowMessage::Kind::Other) {
            std::swap(kept, gNewSize);
        }
        return kept;
    }

    // Children that fill a parent whose size has changed take its new size
    // (which the window procedure then keeps as a new size).
    void FollowParents()
    {
        for (const auto& [window, parent] : filling_) {
            HWND hwnd = Find(window);
            RECT wanted{}, now{};
            if (!hwnd || !IsWindow(parent) || !::GetClientRect(parent, &wanted) || !::GetClientRect(hwnd, &now))
                continue;
            if (wanted.right == now.right && wanted.bottom == now.bottom) continue;
            MoveWindow(hwnd, 0, 0, wanted.right, wanted.bottom, TRUE);
        }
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
    std::map<int, HWND> filling_; // the windows that fill their parent, with the parent
};

Win32Windows& Instance()
{
    static Win32Windows windows;
    return windows;
}

} // namespace

Windows& NativeWindowsBackend()
{
    return Instance();
}

void ReleaseWindows()
{
    Instance().Release();
}

} // namespace platform
