// The speaker through SDL's disk driver: the delay from a change of the speaker to the
// driver's callback that renders its first sample, and the processor time while a tune plays and in
// the second after it, against an SDL stream that plays nothing but silence.
//   SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/tmp/x.raw audio_bench
#include <SDL2/SDL.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>
#include <vector>

#include <tesk/host/sound/audio.h>

using namespace tesk;

namespace {

int64_t nanosnow() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double cpuseconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void sleepfor(int64_t nanos) { std::this_thread::sleep_for(std::chrono::nanoseconds(nanos)); }

// Samples in the file so far, and where the first one above the floor is (-1: none).
long firstsound(const char* path, size_t& total) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    total = b.size() / 2;
    for (size_t i = 0; i < total; i++) {
        const auto v = int16_t(uint8_t(b[2 * i]) | uint8_t(b[2 * i + 1]) << 8);
        if (std::abs(v) > 100) return long(i);
    }
    return -1;
}

SpeakerChange change(int64_t at, uint32_t hz, bool on) {
    SpeakerChange c;
    c.at = at;
    c.count = 1193180 / hz;
    c.gate = c.data = on;
    c.restart = on;
    return c;
}

}  // namespace

int main() {
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    if (!file) {
        std::fprintf(stderr, "audio_bench: set SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE\n");
        return 2;
    }
    AudioOut out(SoundSetting::speaker);

    // The delay: the driver writes its file through a 4 KiB stdio buffer (2048 samples),
    // so the time a sample reaches the file says little. Instead the file's growth is
    // watched: each flush is written by the callback that filled the buffer, which gives
    // the times of the callbacks (a line fitted through them), and so the time the
    // callback holding the first sample of the note ran, against the time of the write.
    for (int pass = 0; pass < 2; pass++) {
        std::remove(file);
        const bool warm = pass == 1;
        int64_t wrote = 0;
        std::vector<std::pair<int64_t, size_t>> flushes;
        size_t last = 0;
        const int64_t start = nanosnow();
        if (warm) out.change(change(start, 30000, true));  // opens the device, inaudible
        while (nanosnow() - start < 900'000000) {
            const int64_t now = nanosnow();
            if (!wrote && now - start >= (warm ? 400'000000 : 0)) {
                wrote = nanosnow();
                out.change(change(wrote, 1000, true));
            }
            struct stat st {};
            if (stat(file, &st) == 0 && size_t(st.st_size) != last) {
                last = size_t(st.st_size);
                flushes.emplace_back(now, last);
            }
            sleepfor(100000);
        }
        out.change(change(nanosnow(), 1000, false));
        out.drain();
        size_t total = 0;
        const long first = firstsound(file, total);
        // Least squares: time of callback k = a + b k, k = the callback whose bytes overflowed.
        double n = 0, sk = 0, st = 0, skk = 0, skt = 0;
        for (const auto& [t, bytes] : flushes) {
            const double k = double(bytes / 480), tt = double(t - start);
            n++, sk += k, st += tt, skk += k * k, skt += k * tt;
        }
        const double b = (n * skt - sk * st) / (n * skk - sk * sk), a = (st - b * sk) / n;
        const double made = a + b * double(first / 240) + double(start);
        std::printf(
            "port write to the callback holding its first sample (device %s): %.1f ms"
            " (%zu flushes, a callback every %.2f ms)\n",
            warm ? "open" : "opened for it", (made - double(wrote)) / 1e6, flushes.size(), b / 1e6);
    }
    std::remove(file);
    out.close();

    // Processor time: an 88 ms tune of 19 notes, then the second after it, then a second
    // more with the device closed.
    std::remove(file);
    const double c0 = cpuseconds();
    const int64_t t0 = nanosnow();
    for (int i = 0; i < 19; i++) {
        out.change(change(nanosnow(), i % 3 == 0 ? 185 : 740, true));
        sleepfor(4'600000);
        out.change(change(nanosnow(), 740, false));
    }
    const double c1 = cpuseconds();
    const int64_t t1 = nanosnow();
    while (out.open()) {
        out.idle(nanosnow());
        sleepfor(54'925000);
    }
    const double c2 = cpuseconds();
    const int64_t t2 = nanosnow();
    sleepfor(1'000000000);
    const double c3 = cpuseconds();
    const int64_t t3 = nanosnow();
    std::printf("tune playing: %.2f %% of a core over %.0f ms\n", 100 * (c1 - c0) / (double(t1 - t0) / 1e9),
                double(t1 - t0) / 1e6);
    std::printf("after it, device open: %.2f %% over %.0f ms\n", 100 * (c2 - c1) / (double(t2 - t1) / 1e9),
                double(t2 - t1) / 1e6);
    std::printf("device closed: %.3f %% over %.0f ms\n", 100 * (c3 - c2) / (double(t3 - t2) / 1e9),
                double(t3 - t2) / 1e6);

    // The floor: SDL playing silence, the same buffers, no rendering.
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 240;
    want.callback = [](void*, Uint8* s, int n) { std::fill(s, s + n, Uint8(0)); };
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    SDL_PauseAudioDevice(id, 0);
    const double f0 = cpuseconds();
    const int64_t s0 = nanosnow();
    sleepfor(1'000000000);
    const double f1 = cpuseconds();
    const int64_t s1 = nanosnow();
    SDL_PauseAudioDevice(id, 1);
    sleepfor(1'000000000);
    const double f2 = cpuseconds();
    const int64_t s2 = nanosnow();
    SDL_CloseAudioDevice(id);
    std::printf("floor, a stream of silence: %.2f %%; the same stream paused: %.2f %%\n",
                100 * (f1 - f0) / (double(s1 - s0) / 1e9), 100 * (f2 - f1) / (double(s2 - s1) / 1e9));
    std::remove(file);
    return 0;
}
