/* Preloaded into the program by end-to-end tests to let the ticker's seconds pass quickly, or hold
   them. While a budget of fast ticks lasts, each sleep of exactly one second (the ticker's) lasts
   half a millisecond instead, so that a stretch of the timer that takes minutes or hours of ticks (a session running
   out, a clock past 99:59, a snooze that must hold for hundreds of ticks) is reached in moments,
   while everything else (the idle time, the windows, the database) stays real. Once the budget is
   spent the program ticks in real time again. Every other sleep passes through unchanged.
     CORVANE_FAST_TICKS_FILE  a file through which a test adds to the budget (empty at start) while
                              the program runs: it writes a count of ticks there, and the next
                              one-second sleep takes the file away and adds the count;
     CORVANE_FAST_TICKS_DONE  a file created each time the budget runs out;
     CORVANE_FAST_TICKS_HOLD  a file whose presence holds the ticks: while it exists, a one-second
                              sleep does not begin, so that the timer, its clock and the page stand
                              still (for screenshots that must agree whatever the machine's speed);
     CORVANE_FAST_TICKS_HELD  a file created (again, if removed) while a tick is held. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static atomic_long fast_ticks_left;

/* Adds the count written to CORVANE_FAST_TICKS_FILE, if that file exists, and removes it. */
static void take_added_budget(void) {
    const char* path = getenv("CORVANE_FAST_TICKS_FILE");
    if (path == NULL) return;
    FILE* file = fopen(path, "r");
    if (file == NULL) return;
    long added = 0;
    const int fields = fscanf(file, "%ld", &added);
    fclose(file);
    unlink(path);
    if (fields == 1 && added > 0) atomic_fetch_add(&fast_ticks_left, added);
}

/* Takes one tick of the budget when `left` holds one; marks the budget's end. */
static int take_one_tick(void) {
    long left = atomic_load(&fast_ticks_left);
    while (left > 0) {
        if (atomic_compare_exchange_weak(&fast_ticks_left, &left, left - 1)) {
            const char* done = getenv("CORVANE_FAST_TICKS_DONE");
            if (left == 1 && done != NULL) {
                FILE* mark = fopen(done, "w");
                if (mark != NULL) fclose(mark);
            }
            return 1;
        }
    }
    return 0;
}

/* Waits, in steps of 10 ms, for as long as the CORVANE_FAST_TICKS_HOLD file exists, and marks the
   wait with the CORVANE_FAST_TICKS_HELD file. */
static void wait_while_held(int (*real)(const struct timespec*, struct timespec*)) {
    const char* hold = getenv("CORVANE_FAST_TICKS_HOLD");
    const char* held = getenv("CORVANE_FAST_TICKS_HELD");
    const struct timespec step = {0, 10000000};
    while (hold != NULL && access(hold, F_OK) == 0) {
        if (held != NULL && access(held, F_OK) != 0) {
            FILE* mark = fopen(held, "w");
            if (mark != NULL) fclose(mark);
        }
        real(&step, NULL);
    }
}

static int (*real_nanosleep(void))(const struct timespec*, struct timespec*) {
    static int (*real)(const struct timespec*, struct timespec*);
    if (real == NULL) *(void**)(&real) = dlsym(RTLD_NEXT, "nanosleep");
    return real;
}

static int is_one_second(const struct timespec* req) {
    return req != NULL && req->tv_sec == 1 && req->tv_nsec == 0;
}

static int shorten(const struct timespec* req, struct timespec* fast) {
    if (!is_one_second(req)) return 0;
    wait_while_held(real_nanosleep());
    take_added_budget();
    if (!take_one_tick()) return 0;
    fast->tv_sec = 0;
    fast->tv_nsec = 500000;
    return 1;
}

int nanosleep(const struct timespec* req, struct timespec* rem) {
    struct timespec fast;
    return real_nanosleep()(shorten(req, &fast) ? &fast : req, rem);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* req, struct timespec* rem) {
    static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
    if (real == NULL) *(void**)(&real) = dlsym(RTLD_NEXT, "clock_nanosleep");
    struct timespec fast;
    if (flags == 0 && shorten(req, &fast)) return real(clock, flags, &fast, rem);
    return real(clock, flags, req, rem);
}
