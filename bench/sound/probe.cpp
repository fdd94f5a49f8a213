// The memory each way to the sound server costs: a process that loads one (dlopen, as the
// terminal host does) and plays 200 ms of a square wave through it, then says its peak
// resident memory before and after; or through our own client of the PulseAudio server's
// protocol (native), built in. PipeWire's client speaks only to a PipeWire server, so it is
// loaded and asked to connect, and what that took is said.
//   soundprobe native|sdl|pulse-simple|alsa|pipewire|none
#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tesk/host/sound/internal/pulseclient.h>

namespace {

// VmHWM is the kernel's high-water mark of resident memory in kB. It does not drop when memory is
// freed, so reading it after a way has closed its device still shows the peak. Gives -1 if the
// file or the line is missing.
long peakkib() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long v = -1;
    while (std::fgets(line, sizeof line, f))
        if (!std::strncmp(line, "VmHWM:", 6)) v = std::atol(line + 6);
    std::fclose(f);
    return v;
}

constexpr int rate = 48000;
// 48000 / 5 = 9600 samples, which is 200 ms in mono. The sign flips every 48 samples (1 ms), so a
// full period takes 2 ms: a 500 Hz square wave.
std::vector<int16_t> tone() {
    std::vector<int16_t> s(rate / 5);
    for (size_t i = 0; i < s.size(); i++) s[i] = (i / 48) % 2 ? 8000 : -8000;
    return s;
}
// Built before main runs, so its memory is already in the first reading and is not charged to the
// way measured.
const std::vector<int16_t> wave = tone();
size_t played = 0;

// F is deduced from the pointer passed in, so the symbol is cast to the type its caller declared.
template <typename F>
bool get(void* lib, F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

// len is in bytes, two to a sample. Once the wave is used up the rest is filled with zeros, as SDL
// goes on calling until the device is closed.
void sdlcallback(void*, Uint8* out, int len) {
    auto* o = reinterpret_cast<int16_t*>(out);
    for (int i = 0; i < len / 2; i++) o[i] = played < wave.size() ? wave[played++] : 0;
}

bool sdl() {
    void* l = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    // decltype takes only the type from the header and makes no reference to the function, so
    // these calls need no linking against the library.
    decltype(&SDL_InitSubSystem) init;
    decltype(&SDL_OpenAudioDevice) open;
    decltype(&SDL_PauseAudioDevice) pause;
    decltype(&SDL_CloseAudioDevice) close;
    decltype(&SDL_QuitSubSystem) quit;
    // init comes last in the chain: a missing symbol returns before SDL is started, and there is
    // nothing to quit.
    if (!l || !get(l, init, "SDL_InitSubSystem") || !get(l, open, "SDL_OpenAudioDevice") ||
        !get(l, pause, "SDL_PauseAudioDevice") || !get(l, close, "SDL_CloseAudioDevice") ||
        !get(l, quit, "SDL_QuitSubSystem") || init(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec asked{}, have{};
    asked.freq = rate;
    asked.format = AUDIO_S16SYS;
    asked.channels = 1;
    asked.samples = 240;
    asked.callback = sdlcallback;
    // With 0 for the allowed changes SDL converts to the device's format itself, so the callback
    // can count on 16-bit mono at 48000.
    const SDL_AudioDeviceID d = open(nullptr, 0, &asked, &have, 0);
    if (d) {
        // SDL opens a device paused; this starts the callbacks. The wait ends when the last sample
        // has been handed over, or after 500 x 10 ms = 5 s.
        pause(d, 0);
        for (int i = 0; i < 500 && played < wave.size(); i++) usleep(10000);
        close(d);
    }
    quit(SDL_INIT_AUDIO);
    return played >= wave.size();
}

bool pulsesimple() {
    void* l = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
    decltype(&pa_simple_new) open;
    decltype(&pa_simple_write) write;
    decltype(&pa_simple_drain) drain;
    decltype(&pa_simple_free) free;
    if (!l || !get(l, open, "pa_simple_new") || !get(l, write, "pa_simple_write") ||
        !get(l, drain, "pa_simple_drain") || !get(l, free, "pa_simple_free"))
        return false;
    const pa_sample_spec format{PA_SAMPLE_S16NE, rate, 1};
    int error = 0;
    pa_simple* s = open(nullptr, "soundprobe", PA_STREAM_PLAYBACK, nullptr, "tone", &format, nullptr, nullptr, &error);
    if (!s) return false;
    // The length is in bytes here, hence the * 2. Draining waits until the server has played what
    // was written.
    const bool ok = write(s, wave.data(), wave.size() * 2, &error) == 0 && drain(s, &error) == 0;
    free(s);
    return ok;
}

bool native() {
    tesk::PulseClient c;
    // 60 * 48000 / 1000 * 2 = 5760 bytes, or 60 ms of 16-bit mono, the same span as the 60000
    // microseconds asked of ALSA. The first step to fail skips the others, but close is called
    // either way.
    const bool ok = c.open(tesk::PulseClient::servers(), "soundprobe", rate, 60 * rate / 1000 * 2) &&
                    c.write(wave.data(), wave.size()) && c.drain();
    c.close();
    return ok;
}

bool alsa() {
    void* l = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    decltype(&snd_pcm_open) open;
    decltype(&snd_pcm_set_params) set;
    decltype(&snd_pcm_writei) write;
    decltype(&snd_pcm_drain) drain;
    decltype(&snd_pcm_close) close;
    if (!l || !get(l, open, "snd_pcm_open") || !get(l, set, "snd_pcm_set_params") || !get(l, write, "snd_pcm_writei") ||
        !get(l, drain, "snd_pcm_drain") || !get(l, close, "snd_pcm_close"))
        return false;
    snd_pcm_t* p = nullptr;
    // ALSA counts in frames, and a mono frame is one sample, so the size goes in undoubled. A
    // short write counts as failure.
    bool ok = open(&p, "default", SND_PCM_STREAM_PLAYBACK, 0) == 0 &&
              set(p, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1, 60000) == 0 &&
              write(p, wave.data(), wave.size()) == snd_pcm_sframes_t(wave.size());
    if (ok) drain(p);
    // p is still null when the open failed; after a failed set or write the device is open and has
    // to be closed.
    if (p) close(p);
    return ok;
}

// PipeWire's client: loaded and connected (its calls declared here, so that no header of it
// is needed to build the probe).
bool pipewire(std::string& said) {
    void* l = dlopen("libpipewire-0.3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!l) {
        said = "not installed";
        return false;
    }
    void (*init)(int*, char***);
    void* (*loopnew)(const void*);
    void* (*getloop)(void*);
    void* (*contextnew)(void*, void*, size_t);
    void* (*connect)(void*, void*, size_t);
    // Leaves said empty, so main reports that it did not play.
    if (!get(l, init, "pw_init") || !get(l, loopnew, "pw_main_loop_new") || !get(l, getloop, "pw_main_loop_get_loop") ||
        !get(l, contextnew, "pw_context_new") || !get(l, connect, "pw_context_connect"))
        return false;
    // pw_init has to come before the library's other calls.
    init(nullptr, nullptr);
    void* loop = loopnew(nullptr);
    void* context = loop ? contextnew(getloop(loop), nullptr, 0) : nullptr;
    // A null result from the connect means that no server answered. Only the connection is tried;
    // no sound is sent.
    const bool connected = context && connect(context, nullptr, 0);
    said = connected ? "connected" : "loaded, no PipeWire server";
    return connected;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string way = argc > 1 ? argv[1] : "none";
    // Read before a library is loaded, so the growth up to the second reading belongs to the way
    // chosen. With none the two readings give the baseline.
    const long before = peakkib();
    std::string said;
    bool ok = false;
    if (way == "native") ok = native();
    else if (way == "sdl") ok = sdl();
    else if (way == "pulse-simple") ok = pulsesimple();
    else if (way == "alsa") ok = alsa();
    else if (way == "pipewire") ok = pipewire(said);
    else if (way != "none") return 2;
    if (said.empty()) said = ok ? "played" : "did not play";
    // The result line goes to stdout and the wording to stderr. A way that fails still exits with
    // 0, so a caller has to look at the yes or no; 2 is for an unknown word.
    std::printf("%s %s %ld %ld\n", way.c_str(), ok ? "yes" : "no", before, peakkib());
    std::fprintf(stderr, "%s: %s\n", way.c_str(), said.c_str());
    return 0;
}
