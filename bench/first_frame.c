/* Start-up timer: runs a program and reports when its first frame lights the screen's centre, its first audible sample, and its peak memory. */
/*
 * Usage: first_frame [-a AUDIOFILE] [-h HOLD_MS] [-t TIMEOUT_MS] [-s THRESHOLD] -- PROGRAM [ARGS...]
 *
 * Reads the colour of the root window's centre pixel on $DISPLAY, then forks
 * and execs PROGRAM. It polls the centre pixel (a 1 x 1 XGetImage, about every
 * half millisecond) until it differs from the colour seen before the start:
 * that is the first frame. With -a it also polls AUDIOFILE, the raw signed
 * 16-bit little-endian output of SDL's "disk" audio driver, for the first
 * sample whose magnitude reaches THRESHOLD (default 1): that is the first
 * note. After the first frame (and the first note, when one is awaited) it
 * waits HOLD_MS more (default 3000), reads the program's VmHWM from
 * /proc/<pid>/status, ends it with SIGTERM (SIGKILL a second later) and prints
 * one line (the program's own output is thrown away):
 *
 *   frame_ms=<ms or -1> note_ms=<ms or -1 or "na"> hwm_kb=<kB or -1>
 *
 * Times are milliseconds since just before the fork. TIMEOUT_MS (default
 * 20000) bounds the wait for the frame and, after it, for the note. Exit
 * status 0 when a frame was seen, 1 otherwise, 2 on a usage error.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static int IgnoreXError(Display* display, XErrorEvent* event)
{
    (void)display;
    (void)event;
    return 0;
}

/* The centre pixel of the root window, or -1 when it cannot be read. */
static long CentrePixel(Display* display, Window root, int x, int y)
{
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    long pixel = (long)XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

/* Follows the disk-audio file as the driver writes it, in real time. */
struct AudioWatch {
    const char* path;
    int fd;
    long long offset; /* bytes already examined */
    int threshold;
    int carry; /* the first byte of a sample split across reads, or -1 */
};

/* True once a sample of at least the threshold's magnitude has been written. */
static int AudioHeard(struct AudioWatch* watch)
{
    if (watch->fd < 0) {
        watch->fd = open(watch->path, O_RDONLY | O_CLOEXEC);
        if (watch->fd < 0) return 0;
    }
    unsigned char buffer[65536];
    for (;;) {
        ssize_t got = pread(watch->fd, buffer, sizeof buffer, (off_t)watch->offset);
        if (got <= 0) return 0;
        watch->offset += got;
        for (ssize_t i = 0; i < got; ++i) {
            if (watch->carry < 0) {
                watch->carry = buffer[i];
                continue;
            }
            int sample = (int)(short)(unsigned short)(watch->carry | (buffer[i] << 8));
            watch->carry = -1;
            if (sample >= watch->threshold || -sample >= watch->threshold) return 1;
        }
    }
}

static long HighWaterKb(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* status = fopen(path, "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, status)) {
        if (strncmp(line, "VmHWM:", 6) == 0) {
            kb = strtol(line + 6, NULL, 10);
            break;
        }
    }
    fclose(status);
    return kb;
}

static void SleepMs(double ms)
{
    struct timespec t;
    t.tv_sec = (time_t)(ms / 1000.0);
    t.tv_nsec = (long)((ms - (double)t.tv_sec * 1000.0) * 1e6);
    nanosleep(&t, NULL);
}

static void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, NULL, WNOHANG) == pid) return;
        SleepMs(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
}

int main(int argc, char** argv)
{
    struct AudioWatch audio = {NULL, -1, 0, 1, -1};
    double holdMs = 3000.0;
    double timeoutMs = 20000.0;
    int opt;
    while ((opt = getopt(argc, argv, "+a:h:t:s:")) != -1) {
        switch (opt) {
        case 'a':
            audio.path = optarg;
            break;
        case 'h':
            holdMs = atof(optarg);
            break;
        case 't':
            timeoutMs = atof(optarg);
            break;
        case 's':
            audio.threshold = atoi(optarg);
            break;
        default:
            return 2;
        }
    }
    if (optind >= argc) {
        fprintf(stderr, "usage: %s [-a AUDIOFILE] [-h HOLD_MS] [-t TIMEOUT_MS] [-s THRESHOLD] -- PROGRAM [ARGS...]\n",
                argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "first_frame: cannot open display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXError);
    Window root = DefaultRootWindow(display);
    int x = DisplayWidth(display, DefaultScreen(display)) / 2;
    int y = DisplayHeight(display, DefaultScreen(display)) / 2;
    long before = CentrePixel(display, root, x, y);

    double start = NowMs();
    pid_t pid = fork();
    if (pid < 0) {
        perror("first_frame: fork");
        return 2;
    }
    if (pid == 0) {
        close(ConnectionNumber(display));
        /* Our standard output carries the result line; the program's chatter goes nowhere. */
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            close(devnull);
        }
        execvp(argv[optind], argv + optind);
        _exit(127);
    }

    double frameAt = -1.0, noteAt = -1.0;
    int exited = 0;
    for (;;) {
        double now = NowMs();
        if (frameAt < 0 && CentrePixel(display, root, x, y) != before) frameAt = NowMs() - start;
        if (audio.path && noteAt < 0 && AudioHeard(&audio)) noteAt = NowMs() - start;
        int waitingForNote = audio.path && noteAt < 0;
        if (frameAt < 0 && now - start > timeoutMs) break;
        if (frameAt >= 0 && (!waitingForNote || now - start > frameAt + timeoutMs)) break;
        if (waitpid(pid, NULL, WNOHANG) == pid) {
            exited = 1;
            break;
        }
        SleepMs(0.5);
    }

    long hwm = -1;
    if (!exited) {
        double heldUntil = NowMs() + holdMs;
        while (NowMs() < heldUntil) {
            if (waitpid(pid, NULL, WNOHANG) == pid) {
                exited = 1;
                break;
            }
            SleepMs(20);
        }
    }
    if (!exited) {
        hwm = HighWaterKb(pid);
        Stop(pid);
    } else {
        fprintf(stderr, "first_frame: %s ended before it was stopped\n", argv[optind]);
    }
    if (audio.fd >= 0) close(audio.fd);
    XCloseDisplay(display);

    printf("frame_ms=%.1f note_ms=", frameAt);
    if (audio.path)
        printf("%.1f", noteAt);
    else
        printf("na");
    printf(" hwm_kb=%ld\n", hwm);
    return frameAt >= 0 ? 0 : 1;
}
