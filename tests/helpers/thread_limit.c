// Preloaded into the program by the tests: at most HV_THREADS_ALLOWED threads run beside the main thread, and pthread_create fails with EAGAIN beyond that, as it does under a tight limit on the user's processes.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>

typedef int (*Create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Threads started through here and not yet ended.
static atomic_int running;

struct Start {
    void* (*start)(void*);
    void* argument;
};

static void Ended(void* unused)
{
    (void)unused;
    atomic_fetch_sub(&running, 1);
}

// Runs a thread's own start and counts it out however it ends (a return,
// pthread_exit or cancellation).
static void* Run(void* start)
{
    struct Start s = *(struct Start*)start;
    free(start);
    void* result = NULL;
    pthread_cleanup_push(Ended, NULL);
    result = s.start(s.argument);
    pthread_cleanup_pop(1);
    return result;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    Create real = NULL;
    // POSIX's way of turning dlsym's object pointer into a function pointer.
    *(void**)&real = dlsym(RTLD_NEXT, "pthread_create");
    if (!real) return EAGAIN;
    const char* allowed = getenv("HV_THREADS_ALLOWED");
    if (!allowed) return real(thread, attributes, start, argument);
    if (atomic_fetch_add(&running, 1) >= atoi(allowed)) {
        atomic_fetch_sub(&running, 1);
        return EAGAIN;
    }
    struct Start* s = malloc(sizeof *s);
    if (!s) {
        atomic_fetch_sub(&running, 1);
        return EAGAIN;
    }
    s->start = start;
    s->argument = argument;
    const int error = real(thread, attributes, Run, s);
    if (error != 0) {
        free(s);
        atomic_fetch_sub(&running, 1);
    }
    return error;
}
