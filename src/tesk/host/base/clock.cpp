/*
 * Reads the system clocks and folds seconds and nanoseconds into one 64-bit count, cutting off any
 * remainder.
 */
#include <tesk/host/base/clock.h>

#include <ctime>

namespace tesk {

int64_t localmicros() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    const time_t secs = ts.tv_sec;
    localtime_r(&secs, &local);
    // tm_gmtoff is seconds east of UTC, so UTC+1 adds 3600.
    return (int64_t(secs) + local.tm_gmtoff) * 1000000 + ts.tv_nsec / 1000;
}

int64_t monotonicnanos() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t monotonicmicros() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace tesk
