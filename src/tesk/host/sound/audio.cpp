#include <tesk/host/sound/audio.h>

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <tesk/host/base/clock.h>
#include <tesk/host/base/speaker.h>
#include <tesk/host/sound/internal/pulseclient.h>

namespace tesk {

namespace {

// 5 ms a buffer: a whole number of milliseconds, which the disk driver paces itself by.
constexpr int buffersamples = 240;

// How long the program waits for the sound system: for a device to open before the bell
// stands in, and at the end for the device to close before the program goes without it.
constexpr int64_t openbound = 1'000000000;
constexpr auto closebound = std::chrono::milliseconds(500);
constexpr int prefillms = 40;

// ALSA's library prints its errors (no card, no such device) on standard error, which is
// the terminal we draw on: it is given a handler that says nothing, before the sound
// system loads it. Standard error itself is left alone, as a crash report may need it
// while the device opens.
void quietalsa(const char*, int, const char*, int, const char*, ...) {}

void silencealsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) set(quietalsa);
}

void quietsdl(void*, int, SDL_LogPriority, const char*) {}

// The sound system is loaded on the first note, never linked, so that a program that
// plays none (or runs on a server) carries no graphics stack.
struct Sdl {
    void* lib = nullptr;
    decltype(&SDL_SetHint) sethint = nullptr;
    decltype(&SDL_InitSubSystem) init = nullptr;
    decltype(&SDL_QuitSubSystem) quit = nullptr;
    decltype(&SDL_OpenAudioDevice) opendevice = nullptr;
    decltype(&SDL_CloseAudioDevice) closedevice = nullptr;
    decltype(&SDL_PauseAudioDevice) pausedevice = nullptr;
    decltype(&SDL_LogSetOutputFunction) setlog = nullptr;
    void (*tlscleanup)() = nullptr;  // since 2.0.16: what the library kept for a thread

    // Once for the process; the library stays loaded, as its threads may have left
    // handlers behind (it holds no thread once its audio is shut down).
    bool load() {
        if (lib) return true;
        void* l = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!l) return false;
        silencealsa();
        const auto get = [&](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(l, name));
            return f != nullptr;
        };
        if (!(get(sethint, "SDL_SetHint") && get(init, "SDL_InitSubSystem") && get(quit, "SDL_QuitSubSystem") &&
              get(opendevice, "SDL_OpenAudioDevice") && get(closedevice, "SDL_CloseAudioDevice") &&
              get(pausedevice, "SDL_PauseAudioDevice"))) {
            dlclose(l);
            return false;
        }
        get(tlscleanup, "SDL_TLSCleanup");
        // SDL's own log (the disk driver's greeting among it) goes to standard error, the
        // terminal we draw on: it is said to nobody, as ALSA's is.
        if (get(setlog, "SDL_LogSetOutputFunction")) setlog(quietsdl, nullptr);
        lib = l;
        return true;
    }
};

Sdl sdl;

// The server's buffer asked for: four of ours.
constexpr size_t pulsebuffer = 4 * buffersamples;

// The samples the server's buffer holds: as asked, or as PULSE_LATENCY_MSEC says (which
// PulseAudio's own clients hold to over what they ask for).
size_t pulsesamples() {
    const char* v = std::getenv("PULSE_LATENCY_MSEC");
    const long ms = v ? std::strtol(v, nullptr, 10) : 0;
    return ms > 0 && ms <= 2000 ? size_t(ms) * SpeakerSound::rate / 1000 : pulsebuffer;
}

}  // namespace

AudioOut::Device* AudioOut::abandoned = nullptr;

// Shared by the program (which queues the changes and asks for the device), the sound
// thread (which alone calls the sound system to open and close it) and the sound
// system's callback (which renders). One lock, never held across a call that may block.
struct AudioOut::Device {
    enum class State { closed, opening, open, failed };

    std::mutex lock;
    std::condition_variable changed;
    State state = State::closed;
    bool want = false;      // the program has notes for the device
    bool ending = false;    // the program ends: close and stop
    bool running = false;   // the sound thread is alive
    bool timedout = false;  // the open took too long: the bell stands in
    int64_t askedat = 0;    // when the device was asked for
    SDL_AudioDeviceID id = 0;
    std::unique_ptr<PulseClient> stream;  // the sound thread's alone: the PulseAudio server's stream, when open
    std::deque<SpeakerChange> incoming;   // from the program, for the next buffer
    SpeakerSound sound;
    int64_t lastchange = 0;
    std::thread thread;

    static void callback(void* self, Uint8* stream, int len) {
        static_cast<Device*>(self)->fill(reinterpret_cast<int16_t*>(stream), size_t(len) / 2);
    }

    void fill(int16_t* out, size_t n) {
        const int64_t due = monotonicnanos() - buffernanos;
        std::lock_guard<std::mutex> hold(lock);
        // While nothing sounds, the stream keeps step with the clock; a note stamped
        // before the device was ready starts the stream, so it is heard whole.
        if (sound.quiet()) sound.skipto(incoming.empty() ? due : std::min(due, incoming.front().at));
        for (const SpeakerChange& c : incoming) sound.change(c);
        incoming.clear();
        sound.render(out, n);
    }

    // A stream to the PulseAudio server, where one answers and SDL's drivers are not asked for.
    static std::unique_ptr<PulseClient> startpulse() {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        if (driver && *driver) return nullptr;
        auto client = std::make_unique<PulseClient>();
        if (!client->open(PulseClient::servers(), program_invocation_short_name, SpeakerSound::rate,
                          uint32_t(pulsesamples() * sizeof(int16_t))))
            return nullptr;
        return client;
    }

    // Plays on this thread while the program has notes. The server's buffer is filled
    // with silence first, as much as it keeps before it plays (less, and it drops the
    // start of what follows); then each buffer is rendered and written as the clock makes
    // it due, so that the notes already queued do not all go out in a first rush, ahead
    // of the clock the later ones are stamped by. False when the server went.
    bool playpulse(std::unique_lock<std::mutex>& hold) {
        std::vector<int16_t> buffer(pulsesamples(), 0);
        PulseClient& server = *stream;
        hold.unlock();
        bool written = server.write(buffer.data(), buffer.size());
        hold.lock();
        buffer.resize(buffersamples);
        while (written && want && !ending) {
            const int64_t ahead = sound.next() - (monotonicnanos() - buffernanos);
            if (ahead > 0) {
                changed.wait_for(hold, std::chrono::nanoseconds(ahead));
                continue;
            }
            hold.unlock();
            fill(buffer.data(), buffer.size());
            written = server.write(buffer.data(), buffer.size());
            hold.lock();
        }
        return written;
    }

    // Opens the device; on failure the sound system is shut down again.
    SDL_AudioDeviceID start() {
        SDL_AudioDeviceID got = 0;
        if (sdl.load()) {
            sdl.sethint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            sdl.sethint(SDL_HINT_AUDIO_DEVICE_APP_NAME, program_invocation_short_name);
            if (sdl.init(SDL_INIT_AUDIO) == 0) {
                SDL_AudioSpec asked{}, have{};
                asked.freq = SpeakerSound::rate;
                asked.format = AUDIO_S16SYS;
                asked.channels = 1;
                asked.samples = buffersamples;
                asked.callback = callback;
                asked.userdata = this;
                got = sdl.opendevice(nullptr, 0, &asked, &have, 0);
                if (!got) sdl.quit(SDL_INIT_AUDIO);
            }
        }
        return got;
    }

    // The device closed and the sound system shut down with it, so that none of its
    // threads wakes while the program waits.
    void stop(SDL_AudioDeviceID device) {
        sdl.closedevice(device);
        sdl.quit(SDL_INIT_AUDIO);
    }

    // The sound thread: opens the device when the program has notes, closes it when the
    // program is done with it, and ends with it closed.
    void run() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return ending || want != (state == State::open); });
            if (want && !ending && state == State::closed) {
                state = State::opening;
                hold.unlock();
                std::unique_ptr<PulseClient> piped = startpulse();
                const SDL_AudioDeviceID got = piped ? 0 : start();
                hold.lock();
                if (!piped && !got) {
                    state = State::failed;
                    break;
                }
                id = got;
                stream = std::move(piped);
                state = State::open;
                changed.notify_all();
                if (timedout || ending) {
                    want = false;  // too late to be heard: closed below
                    continue;
                }
                if (stream) {
                    // Played here until the program is done with it; closed below.
                    if (!playpulse(hold)) want = false;
                    continue;
                }
                // Started once the device has filled its first buffers with silence, so
                // that the notes already queued do not all go out in that first rush,
                // ahead of the clock the later ones are stamped by. Unlocked: starting it
                // waits for the callback, which takes the lock.
                hold.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(prefillms));
                sdl.pausedevice(got, 0);
                hold.lock();
                continue;
            }
            if (state == State::open) {
                const SDL_AudioDeviceID device = id;
                const std::unique_ptr<PulseClient> piped = std::move(stream);
                id = 0;
                hold.unlock();
                if (piped) {
                    // What the server still holds is heard out (a buffer or two) first.
                    piped->drain();
                    piped->close();
                } else {
                    stop(device);
                }
                hold.lock();
                state = timedout ? State::failed : State::closed;
                changed.notify_all();
            }
            // Ended when there is nothing more to do: a new thread starts for the next notes.
            if (ending || !want || state == State::failed) break;
        }
        // What the sound system keeps for each thread that called it goes with this one.
        if (sdl.tlscleanup) sdl.tlscleanup();
        running = false;
        changed.notify_all();
    }
};

AudioOut::AudioOut(SoundSetting s) : setting_(s) {}

AudioOut::~AudioOut() { shutdown(); }

bool AudioOut::open() const {
    if (!device_) return false;
    std::lock_guard<std::mutex> hold(device_->lock);
    return device_->state == Device::State::open;
}

bool AudioOut::change(const SpeakerChange& c) {
    if (setting_ == SoundSetting::off) return false;
    if (setting_ == SoundSetting::bell) return buzz_.change(c);
    if (!device_) {
        if (!c.sounding()) return false;  // nothing to hear yet
        device_ = std::make_unique<Device>();
    }
    Device& d = *device_;
    std::unique_lock<std::mutex> hold(d.lock);
    const bool autobell = setting_ == SoundSetting::autodetect;
    if (d.state == Device::State::failed || d.timedout) {
        const bool owed = owed_;
        owed_ = false;
        return autobell && (buzz_.change(c) || owed);
    }
    if (!d.want) {
        if (!c.sounding()) return false;
        d.want = true;
        d.askedat = c.at;
        d.incoming.clear();
        d.sound = SpeakerSound(c.at);
        if (!d.running) {
            hold.unlock();
            if (d.thread.joinable()) d.thread.join();  // the last one has ended
            // Neither the sound thread nor the sound system's own take the program's signals.
            sigset_t all, old;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, &old);
            hold.lock();
            d.running = true;
            d.thread = std::thread([&d] { d.run(); });
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
        }
        d.changed.notify_all();
    }
    d.incoming.push_back(c);
    d.lastchange = c.at;
    // A refusal while the device is still opening rings the bell should the open fail.
    if (d.state != Device::State::open && autobell && buzz_.change(c)) owed_ = true;
    return false;
}

bool AudioOut::idle(int64_t nownanos) {
    if (!device_) return false;
    Device& d = *device_;
    std::lock_guard<std::mutex> hold(d.lock);
    if (d.want && d.state != Device::State::open && d.state != Device::State::failed &&
        nownanos - d.askedat > openbound) {
        // A device that does not open (one that blocks, on a stalled server) is given up:
        // the sound thread closes it if it ever opens.
        d.timedout = true;
        d.incoming.clear();
    }
    if (d.state == Device::State::failed || d.timedout) {
        const bool owed = owed_ && setting_ == SoundSetting::autodetect;
        owed_ = false;
        return owed;
    }
    if (d.state != Device::State::open || !d.want || !d.incoming.empty() || !d.sound.quiet()) return false;
    if (nownanos - d.lastchange < quietnanos) return false;
    d.want = false;
    d.changed.notify_all();
    return false;
}

void AudioOut::drain() {
    for (int i = 0; i < 50 && open(); i++) {
        {
            std::lock_guard<std::mutex> hold(device_->lock);
            if (device_->incoming.empty() && device_->sound.quiet()) break;
        }
        const timespec ten{0, 10'000000};
        nanosleep(&ten, nullptr);
    }
    close();
}

void AudioOut::close() {
    if (!device_) return;
    std::lock_guard<std::mutex> hold(device_->lock);
    device_->want = false;
    device_->changed.notify_all();
}

void AudioOut::shutdown() {
    if (!device_) return;
    Device& d = *device_;
    std::unique_lock<std::mutex> hold(d.lock);
    d.ending = true;
    d.want = false;
    d.changed.notify_all();
    // Bounded: a sound thread stuck in the sound system is left to the process's end.
    const bool ended = d.changed.wait_for(hold, closebound, [&] { return !d.running; });
    hold.unlock();
    if (ended) {
        if (d.thread.joinable()) d.thread.join();
        device_.reset();
        return;
    }
    d.thread.detach();
    // The thread may still use its device's state: kept until the process ends.
    abandoned = device_.release();
}

}  // namespace tesk
