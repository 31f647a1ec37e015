/* Preloaded into the program by the end-to-end layout test: the first $CORVANE_FAST_TICKS sleeps of
   exactly one second (the ticker's) last two milliseconds instead, so that counters which take an
   hour and more to grow (a clock past 99:59) are reached in seconds; later sleeps are untouched, so
   the program then ticks in real time and the screenshots see a settled page. When the last fast
   tick is taken, the file $CORVANE_FAST_TICKS_DONE (if set) is created. Every other sleep passes
   through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <time.h>

static atomic_long used_fast_ticks;

static int shorten(const struct timespec* req, struct timespec* fast) {
    if (req == NULL || req->tv_sec != 1 || req->tv_nsec != 0) return 0;
    const char* budget = getenv("CORVANE_FAST_TICKS");
    if (budget == NULL) return 0;
    const long taken = atomic_fetch_add(&used_fast_ticks, 1) + 1;
    if (taken > atol(budget)) return 0;
    const char* done = getenv("CORVANE_FAST_TICKS_DONE");
    if (taken == atol(budget) && done != NULL) {
        FILE* mark = fopen(done, "w");
        if (mark != NULL) fclose(mark);
    }
    fast->tv_sec = 0;
    fast->tv_nsec = 2000000;
    return 1;
}

int nanosleep(const struct timespec* req, struct timespec* rem) {
    static int (*real)(const struct timespec*, struct timespec*);
    if (real == NULL) *(void**)(&real) = dlsym(RTLD_NEXT, "nanosleep");
    struct timespec fast;
    return real(shorten(req, &fast) ? &fast : req, rem);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* req, struct timespec* rem) {
    static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
    if (real == NULL) *(void**)(&real) = dlsym(RTLD_NEXT, "clock_nanosleep");
    struct timespec fast;
    if (flags == 0 && shorten(req, &fast)) return real(clock, flags, &fast, rem);
    return real(clock, flags, req, rem);
}
