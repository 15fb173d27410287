/* A stand-in for a screen-saver host's settings window: a small window whose id a preview is started with. */
/*
 * Usage: host_window [WIDTH HEIGHT]   (default 320 x 180)
 *
 * Maps a window of WIDTH x HEIGHT at (0, 0) on $DISPLAY, prints its id in
 * decimal on a line of its own, and keeps it until it is killed or its X
 * server goes away (the server then destroys the window, which is how a host
 * takes a preview away).
 */
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    unsigned width = 320, height = 180;
    if (argc == 3) {
        width = (unsigned)atoi(argv[1]);
        height = (unsigned)atoi(argv[2]);
    }
    if (width == 0 || height == 0) {
        fprintf(stderr, "usage: %s [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "host_window: cannot open display\n");
        return 1;
    }
    int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                        BlackPixel(display, screen), BlackPixel(display, screen));
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    printf("%lu\n", (unsigned long)window);
    fflush(stdout);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
