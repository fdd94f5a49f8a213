// Terminal input of any content into the terminal host's key decoder: the bytes are
// decoded whole and again cut into pieces at random; both must give the same keys,
// no key may be the empty keystroke, the unfinished sequence stays bounded, and once
// the Esc timeout has passed the decoder is back at rest.
//
// From CTest, bounded: keydecode_fuzz 20000 1 DICT (runs, seed: a failure repeats;
// the dictionary's pieces are mixed into the bytes). Longer by hand, from the build
// directory:
//     tests/keydecode_fuzz 10000000 12345 ../../tests/fuzz/keydecode.dict
// With libFuzzer (built in the asan preset when clang supports it):
//     tests/keydecode_libfuzzer -dict=../../tests/fuzz/keydecode.dict -max_total_time=600 CORPUS_DIR
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <tesk/host/base/keydecode.h>
#include <tesk/text/codepage.h>

namespace {

using namespace tesk;

constexpr int64_t escwait = 25000;

std::vector<KeyEvent> decode(const std::string& bytes, const std::vector<size_t>& cuts) {
    KeyDecoder d;
    // Every code page, chosen by the input so that a failure repeats.
    if (!bytes.empty()) d.codepage = codepagenumbers[uint8_t(bytes[0]) % codepagenumbers.size()];
    std::vector<KeyEvent> out;
    size_t at = 0;
    int64_t now = 1000;
    for (const size_t cut : cuts) {
        const size_t n = std::min(cut, bytes.size() - at);
        keydecode(d, reinterpret_cast<const uint8_t*>(bytes.data()) + at, n, now, escwait, out);
        at += n;
        now += 1;  // pieces well inside the timeout
        if (d.seq.size() > 512) std::abort();
    }
    keydecode(d, reinterpret_cast<const uint8_t*>(bytes.data()) + at, bytes.size() - at, now, escwait, out);
    keydecode(d, nullptr, 0, now + escwait, escwait, out);  // the timeout passes
    if (d.stage != KeyDecoder::ground || keydeadline(d, escwait) != -1) std::abort();
    return out;
}

void check(const std::string& bytes, const std::vector<size_t>& cuts) {
    const auto whole = decode(bytes, {});
    const auto pieces = decode(bytes, cuts);
    if (whole != pieces) {
        std::fprintf(stderr, "cut input decodes differently (%zu bytes)\n", bytes.size());
        std::abort();
    }
    for (const KeyEvent& e : whole)
        if (e.kind == KeyEvent::key && e.keystroke == 0) std::abort();
}

std::vector<size_t> cutsfrom(std::mt19937& rng, size_t n) {
    std::vector<size_t> cuts;
    for (size_t at = 0; at < n;) {
        const size_t len = 1 + rng() % 6;
        cuts.push_back(len);
        at += len;
    }
    return cuts;
}

#ifndef TESK_LIBFUZZER
// The quoted pieces of a libFuzzer dictionary, their \xNN and \\ escapes undone.
std::vector<std::string> dictionary(const char* path) {
    std::vector<std::string> pieces;
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read the dictionary %s\n", path);
        std::exit(2);
    }
    std::string line;
    while (std::getline(in, line)) {
        const size_t open = line.find('"'), close = line.rfind('"');
        if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
        std::string piece;
        for (size_t i = open + 1; i < close; i++) {
            if (line[i] != '\\' || i + 1 >= close) {
                piece += line[i];
            } else if (line[i + 1] == 'x' && i + 3 < close) {
                piece += char(std::stoi(line.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else {
                piece += line[++i];
            }
        }
        pieces.push_back(piece);
    }
    return pieces;
}
#endif

}  // namespace

#ifdef TESK_LIBFUZZER
// libFuzzer's entry point.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::mt19937 rng{uint32_t(size)};
    check(bytes, cutsfrom(rng, size));
    return 0;
}
#else
int main(int argc, char** argv) {
    const long runs = argc > 1 ? std::atol(argv[1]) : 20000;
    std::mt19937 rng(argc > 2 ? uint32_t(std::atol(argv[2])) : 1u);
    const std::vector<std::string> pieces = argc > 3 ? dictionary(argv[3]) : std::vector<std::string>{};
    // Bytes terminals really send, mixed with anything at all.
    const std::string alphabet =
        "\x1b[O;0123456789~ABCDEFHPQRSZabcdhlmu\x07\\]\r\n\t\x7f\x08\x03\x1a\xc3\xa9\xe2\x94\x80";
    for (long run = 0; run < runs; run++) {
        std::string bytes;
        const int n = int(rng() % 48);
        for (int i = 0; i < n; i++) {
            if (!pieces.empty() && rng() % 5 == 0) bytes += pieces[rng() % pieces.size()];
            else bytes += rng() % 4 ? alphabet[rng() % alphabet.size()] : char(rng() % 256);
        }
        check(bytes, cutsfrom(rng, bytes.size()));
    }
    std::printf("%ld inputs decoded alike whole and in pieces (%zu dictionary pieces)\n", runs, pieces.size());
    return 0;
}
#endif
