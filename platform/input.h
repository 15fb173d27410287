// Keyboard and mouse: snapshots taken once per frame.
#pragma once

namespace platform {

class Input {
public:
    virtual ~Input() = default;
    // Snapshot of the keys; the first call acquires the keyboard.
    virtual void ExamineKeyboard() = 0;
    // Movement sums and buttons since the previous examination; the first call
    // acquires the mouse for the screen (relative mode).
    virtual void ExamineMouse() = 0;
    // Non-zero when any key was down in the last snapshot (key -1 means any).
    virtual int KeyboardPushed(int key) = 0;
    virtual int MouseDeltaX() = 0;
    virtual int MouseDeltaY() = 0;
    // 1 left, 2 right: non-zero while down as of the last examination.
    virtual int MouseButton(int button) = 0;
    // Gives up the exclusive use of the mouse and forgets its state.
    virtual void ReleaseMouse(int release) = 0;
    // Non-zero when, as of the last examination, the system has asked the
    // full-screen screen to close since it opened: a close request to its
    // window or to one of the windows covering the other displays (a window
    // manager's WM_DELETE_WINDOW, a WM_CLOSE on Windows, which SDL hands out
    // as a window's close event), or SDL's quit event. The scene ends on it as
    // on a touch. Once asked, it stays asked.
    virtual int CloseRequested() = 0;
    // Non-zero while another program's window holds the activation that the
    // screen's windows had: a prompt that popped up over them. Only where the
    // system means that a screen saver has lost the display (Windows); 0 on
    // X11, where a window manager moves the focus for reasons of its own.
    virtual int ActivationLost() = 0;
};

} // namespace platform
