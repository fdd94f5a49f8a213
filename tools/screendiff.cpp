// screendiff EXPECTED ACTUAL OUT.png: finds the first screen dump where two headless
// transcripts differ and draws the two screens side by side, the differing cells
// outlined. Exits 0 when every screen agrees (and writes nothing), 1 when one
// differs, 2 on trouble.
#include <cstdio>
#include <string>

#include <tesk/files/files.h>
#include <tesk/host/picture/picture.h>

namespace {

constexpr size_t largest = 256 << 20;  // far above any transcript

bool readall(const char* path, std::string& out) {
    return bool(tesk::readwhole(path, largest, out, tesk::Streams::read));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tesk;
    if (argc != 4) {
        std::fprintf(stderr, "usage: screendiff EXPECTED ACTUAL OUT.png\n");
        return 2;
    }
    std::string expected, actual;
    for (const auto& [path, text] : {std::pair{argv[1], &expected}, std::pair{argv[2], &actual}})
        if (!readall(path, *text)) {
            std::fprintf(stderr, "screendiff: cannot read %s\n", path);
            return 2;
        }
    const auto a = transcriptscreens(expected), b = transcriptscreens(actual);
    const auto blank = [](const Screen& like) {
        Screen s = like;
        s.cells.assign(s.cells.size(), 0);
        s.cursorshown = false;
        return s;
    };
    for (size_t i = 0; i < a.size() || i < b.size(); i++) {
        // A dump that one side lacks is set against a black screen.
        const Screen want = i < a.size() ? a[i].screen : blank(b[i].screen);
        const Screen got = i < b.size() ? b[i].screen : blank(a[i].screen);
        try {
            int cells = 0;
            const Picture p = comparison(want, got, consolefont(want.codepage), Look{}, cells);
            if (cells == 0 && i < a.size() && i < b.size()) continue;
            writepng(p, argv[3]);
            const std::string label = i < a.size() ? a[i].label : b[i].label;
            std::printf("screen %zu (dump %s) differs in %d cell%s%s: %s\n", i + 1, label.c_str(), cells,
                        cells == 1 ? "" : "s", i < b.size() ? (i < a.size() ? "" : ", not expected") : ", missing",
                        argv[3]);
            return 1;
        } catch (const std::runtime_error& err) {
            std::fprintf(stderr, "screendiff: %s\n", err.what());
            return 2;
        }
    }
    std::printf("the %zu screens agree\n", a.size());
    return 0;
}
