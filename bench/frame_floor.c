/* The least a picture changing 62.5 times a second in a window can cost here:
 * a sleep to each frame's due time (16 ms apart, the preview's timer), four
 * 30 x 30 rectangles of a shared-memory image changed and sent, no round
 * trip, no drawing. Usage: frame_floor [PARENT_WINDOW] (a 320 x 180 window
 * inside it, else on the root window). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

int main(int argc, char** argv)
{
    Display* d = XOpenDisplay(NULL);
    if (!d || !XShmQueryExtension(d)) {
        fprintf(stderr, "frame_floor: no display with shared memory\n");
        return 1;
    }
    const Window parent = argc > 1 ? (Window)strtoul(argv[1], NULL, 0) : DefaultRootWindow(d);
    const Window w = XCreateSimpleWindow(d, parent, 0, 0, 320, 180, 0, 0, 0);
    XMapWindow(d, w);
    XShmSegmentInfo shm;
    XImage* image = XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)), (unsigned)DefaultDepth(d, DefaultScreen(d)),
                                    ZPixmap, NULL, &shm, 320, 180);
    if (!image) return 1;
    shm.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * 180, IPC_CREAT | 0600);
    shm.shmaddr = image->data = shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    XShmAttach(d, &shm);
    XSync(d, False);
    shmctl(shm.shmid, IPC_RMID, NULL);
    GC gc = XCreateGC(d, w, 0, NULL);
    struct timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    for (unsigned n = 0;; ++n) {
        due.tv_nsec += 16000000;
        if (due.tv_nsec >= 1000000000) {
            due.tv_nsec -= 1000000000;
            ++due.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, NULL);
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        for (int i = 0; i < 4; ++i) {
            const int x = (int)((n * 3 + (unsigned)i * 70) % 280), y = (int)((n + (unsigned)i * 40) % 150);
            for (int r = 0; r < 30; ++r)
                memset(image->data + (y + r) * image->bytes_per_line + x * 4, (int)(n & 255), 120);
            XShmPutImage(d, w, gc, image, x, y, x, y, 30, 30, i == 3);
        }
        XFlush(d);
    }
}
