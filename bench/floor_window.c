/* The start-up floor: the least a program can do to light the screen, a desktop-sized window filled with one colour. */
/*
 * Usage: floor_window
 *
 * Maps a window that covers the whole screen of $DISPLAY at (0, 0), without
 * decorations, filled with one colour (a dark green), repaints it on every
 * expose, and runs until it is killed or its X server goes away.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>

int main(void)
{
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "floor_window: cannot open display\n");
        return 1;
    }
    int screen = DefaultScreen(display);
    unsigned width = (unsigned)DisplayWidth(display, screen);
    unsigned height = (unsigned)DisplayHeight(display, screen);
    const unsigned long colour = 0x1E6B3A;

    XSetWindowAttributes attributes;
    attributes.background_pixel = colour;
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask;
    Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
    GC gc = XCreateGC(display, window, 0, NULL);
    XSetForeground(display, gc, colour);
    XMapWindow(display, window);
    XFillRectangle(display, window, gc, 0, 0, width, height);
    XFlush(display);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0) XFillRectangle(display, window, gc, 0, 0, width, height);
    }
}
