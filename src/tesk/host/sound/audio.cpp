#include <tesk/host/sound/audio.h>

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <deque>
#include <mutex>

#include <tesk/host/base/speaker.h>

namespace tesk {

namespace {

int64_t monotonicnanos() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// 5 ms a buffer: a whole number of milliseconds, which the disk driver paces itself by.
constexpr int buffersamples = 240;

// The sound system's libraries may print to standard error, which is the terminal we
// draw on, and start threads that should not take the host's signals: both are kept
// away while the sound system starts.
class Hush {
public:
    Hush() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &mask_);
        saved_ = dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~Hush() {
        if (saved_ >= 0) {
            dup2(saved_, 2);
            ::close(saved_);
        }
        pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }
    Hush(const Hush&) = delete;
    Hush& operator=(const Hush&) = delete;

private:
    sigset_t mask_{};
    int saved_ = -1;
};

bool sdlstarted = false;

}  // namespace

struct AudioOut::Device {
    SDL_AudioDeviceID id = 0;
    std::mutex lock;
    std::deque<SpeakerChange> incoming;  // from the program, for the next buffer
    SpeakerSound sound;
    int64_t lastchange = 0;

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
};

AudioOut::AudioOut(SoundSetting s) : setting_(s) {}

AudioOut::~AudioOut() { close(); }

bool AudioOut::open() const { return device_ && device_->id; }

bool AudioOut::change(const SpeakerChange& c) {
    if (setting_ == SoundSetting::off) return false;
    const bool usebell = setting_ == SoundSetting::bell || (setting_ == SoundSetting::autodetect && failed_);
    if (usebell || failed_) return usebell && buzz_.change(c);
    if (!open()) {
        if (!c.sounding()) return false;  // nothing to hear yet
        Hush hush;
        if (!sdlstarted) {
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, program_invocation_short_name);
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                failed_ = true;
                return change(c);
            }
            sdlstarted = true;
        }
        if (!device_) device_ = std::make_unique<Device>();
        device_->incoming.clear();
        device_->sound = SpeakerSound(c.at);
        SDL_AudioSpec want{}, have{};
        want.freq = SpeakerSound::rate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = buffersamples;
        want.callback = Device::callback;
        want.userdata = device_.get();
        device_->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device_->id) {
            failed_ = true;
            return change(c);
        }
        {
            std::lock_guard<std::mutex> hold(device_->lock);
            device_->incoming.push_back(c);
            device_->lastchange = c.at;
        }
        SDL_PauseAudioDevice(device_->id, 0);
        return false;
    }
    std::lock_guard<std::mutex> hold(device_->lock);
    device_->incoming.push_back(c);
    device_->lastchange = c.at;
    return false;
}

void AudioOut::idle(int64_t nownanos) {
    if (!open()) return;
    {
        std::lock_guard<std::mutex> hold(device_->lock);
        if (!device_->incoming.empty() || !device_->sound.quiet()) return;
        if (nownanos - device_->lastchange < quietnanos) return;
    }
    close();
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
    if (!open()) return;
    SDL_CloseAudioDevice(device_->id);
    device_->id = 0;
}

void AudioOut::shutdown() {
    close();
    // The sound system's own threads end before the program does.
    if (sdlstarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlstarted = false;
}

}  // namespace tesk
