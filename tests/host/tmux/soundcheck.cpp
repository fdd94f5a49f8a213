// Listens to a recording: soundcheck [--raw] FILE TUNE... passes when the sound is those
// tunes one after another, each between silences, and nothing after the last. --raw
// reads the disk audio driver's bare samples instead of a WAV file; its times are the
// real clock's, so only each note's pitch and length are held to (not every edge).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/sound/listen.h"

using namespace tesk;

int main(int argc, char** argv) {
    int i = 1;
    const bool raw = i < argc && !std::strcmp(argv[i], "--raw");
    if (raw) i++;
    if (argc - i < 1) {
        std::fprintf(stderr, "usage: soundcheck [--raw] FILE TUNE...\n");
        return 2;
    }
    const std::string path = argv[i++];
    std::vector<int16_t> s;
    if (raw) {
        s = listen::readraw(path);
    } else {
        std::string why;
        if (!listen::readwav(path, s, why)) {
            std::printf("%s: %s\n", path.c_str(), why.c_str());
            return 1;
        }
    }
    const auto bursts = listen::bursts(s);
    const int want = argc - i;
    bool ok = true;
    if (int(bursts.size()) != want) {
        std::printf("%zu bursts of sound, not %d\n", bursts.size(), want);
        ok = false;
    }
    for (size_t k = 0; k < bursts.size() && int(k) < want; k++) {
        const auto notes = listen::tune(argv[i + int(k)]);
        const auto c = listen::checkburst(s, bursts[k], notes, 0.001, !raw);
        std::printf("%s at %.4f s, %.3f ms:\n%s", argv[i + int(k)], bursts[k].start,
                    (bursts[k].end - bursts[k].start) * 1e3, listen::describe(c).c_str());
        ok = ok && c.ok;
    }
    if (!bursts.empty()) {
        const double after = bursts.back().end + 0.001;
        if (double(s.size()) / listen::rate < after + 0.005) {
            std::printf("the recording stops before the silence after the last tune\n");
            ok = false;
        } else if (!listen::silentfrom(s, after)) {
            std::printf("sound after the last tune\n");
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
