/*
 * Measures recorded samples against a list of notes. Samples come from a WAV or raw file, are cut
 * at silences into bursts, and a burst is then compared with the notes that a tune name stands
 * for. The comparison rests on zero crossings: they place a note's start and give its frequency,
 * and its length runs to the start of the next. Mismatches are collected as text instead of
 * stopping the check. Times are seconds from the first sample, except in the exact comparison,
 * which counts from the burst's start.
 */
#include "listen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tesk::listen {

namespace {

constexpr double timerhz = 1193180;
constexpr double loopseconds = 10e-6;
constexpr double swing = 8192;  // the renderer's full swing; the checks use halves of it

// Reads up to 4 bytes, least significant first: 0x80 0xBB gives 0xBB80, or 48000. The sign is not
// extended, so callers reading samples cast to int16_t.
uint32_t le(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

double at(size_t i) { return double(i) / rate; }

// Where the samples pass the level between sample i-1 and i.
double between(const std::vector<int16_t>& s, size_t i, double level) {
    const double a = s[i - 1], b = s[i];
    // Equal samples would divide by zero, so the earlier one's time is taken. From -1000 to 3000,
    // level 0 lies a quarter of a sample after the first.
    return at(i - 1) + (a == b ? 0 : (level - a) / (b - a)) / rate;
}

// Crossings closer than the band limit lets a wave show (a notch of a few
// microseconds between two notes) are left out on both sides of a comparison.
std::vector<double> spaced(const std::vector<double>& t) {
    constexpr double close = 60e-6;
    std::vector<double> out;
    for (size_t i = 0; i < t.size(); i++) {
        // Both members of a close pair go: of 0, 50 and 500 µs only 500 stays.
        const bool before = i > 0 && t[i] - t[i - 1] < close;
        const bool after = i + 1 < t.size() && t[i + 1] - t[i] < close;
        if (!before && !after) out.push_back(t[i]);
    }
    return out;
}

}  // namespace

std::vector<Note> tune(const std::string& name) {
    // This splits at the first plus and the recursion splits the rest. click+error gives 6 and 19
    // notes, 25 in a row.
    if (const auto plus = name.find('+'); plus != std::string::npos) {
        auto a = tune(name.substr(0, plus));
        const auto b = tune(name.substr(plus + 1));
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    if (name == "click") return {{466, 38}, {1865, 27}, {466, 60}, {1865, 30}, {466, 28}, {1865, 17}};
    if (name == "click2") return {{392, 38}, {1568, 27}, {392, 60}, {1568, 30}, {392, 28}, {1568, 17}};
    if (name == "menu") return {{587, 2000}, {784, 4000}, {880, 2000}};
    if (name == "prompt") return {{392, 4000}, {440, 2000}, {294, 2000}};
    if (name == "error")
        return {{46, 250},  {185, 600}, {740, 350}, {46, 150},  {185, 800}, {740, 250}, {46, 250},
                {185, 600}, {740, 350}, {46, 250},  {185, 600}, {740, 350}, {46, 400},  {185, 400},
                {740, 400}, {46, 250},  {185, 600}, {740, 350}, {98, 1600}};
    throw std::invalid_argument("no tune " + name);
}

bool readwav(const std::string& path, std::vector<int16_t>& samples, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty and ends here too. The size test comes first
    // because the fixed offsets below reach up to byte 43.
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt ") {
        why = "not a WAV file";
        return false;
    }
    if (le(&b[20], 2) != 1 || le(&b[22], 2) != 1 || le(&b[24], 4) != rate || le(&b[34], 2) != 16) {
        why = "not 48 kHz mono 16-bit integer samples";
        return false;
    }
    // The data chunk must start at byte 36, so a file with another chunk before it is refused
    // here.
    if (std::string(b.begin() + 36, b.begin() + 40) != "data" || le(&b[40], 4) != b.size() - 44 ||
        le(&b[4], 4) != b.size() - 8) {
        why = "sizes in the header do not match the file";
        return false;
    }
    samples.resize((b.size() - 44) / 2);
    for (size_t i = 0; i < samples.size(); i++) samples[i] = int16_t(le(&b[44 + 2 * i], 2));
    return true;
}

std::vector<int16_t> readraw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); i++) s[i] = int16_t(le(&b[2 * i], 2));
    return s;
}

std::vector<Burst> bursts(const std::vector<int16_t>& s, double gap) {
    std::vector<Burst> out;
    // Two levels keep a burst in one piece: it takes 4096 to begin, but only samples below 1024
    // count towards the silence that ends it.
    const double half = swing / 2, quiet = swing / 8;
    const auto gapsamples = size_t(gap * rate);
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::abs(s[i]) < half) i++;
        if (i >= s.size()) break;
        Burst b{between(s, std::max<size_t>(i, 1), s[i] > 0 ? half : -half), 0};
        size_t last = i, still = 0;
        for (; i < s.size() && still < gapsamples; i++) {
            if (std::abs(s[i]) >= quiet) still = 0;
            else still++;
            if (std::abs(s[i]) >= half) last = i;
        }
        // The end goes back to the last loud sample, leaving out the silence waited through. With
        // no sample after it, its own time is the end.
        b.end = last + 1 < s.size() ? between(s, last + 1, s[last] > 0 ? half : -half) : at(last);
        out.push_back(b);
    }
    return out;
}

std::vector<Crossing> crossings(const std::vector<int16_t>& s, double from, double to) {
    std::vector<Crossing> out;
    const double half = swing / 2;
    const size_t first = size_t(std::max(from, 0.0) * rate) + 1, last = std::min(size_t(to * rate), s.size());
    int side = 0;     // the half of the swing last reached
    size_t zero = 0;  // the last sign change since then
    for (size_t i = first; i < last; i++) {
        if ((s[i - 1] < 0) != (s[i] < 0)) zero = i;
        const int now = s[i] >= half ? 1 : s[i] <= -half ? -1 : 0;
        if (now && now != side) {
            // Ripple around zero counts once, at its last sign change: after 5000, the samples
            // 100, -200, 50, -50, -5000 give one falling crossing, midway between 50 and -50. The
            // first half reached has no side before it and gives none.
            if (side && zero) out.push_back({between(s, zero, 0), now > 0});
            side = now;
        }
    }
    return out;
}

Check checkburst(const std::vector<int16_t>& s, const Burst& b, const std::vector<Note>& notes, double lengthtol,
                 bool exact) {
    Check c;
    char buf[200];
    const auto all = crossings(s, b.start - 0.0005, b.end + 0.0005);
    double whole = 0;
    for (const Note& n : notes) whole += n.loops * loopseconds;
    // On a real clock every note may run a little over: the whole is allowed that too.
    const double wholetol = exact ? lengthtol : lengthtol + 0.0001 * double(notes.size());
    if (std::abs((b.end - b.start) - whole) > wholetol) {
        std::snprintf(buf, sizeof buf, "lasts %.3f ms, not %.3f ms", (b.end - b.start) * 1e3, whole * 1e3);
        c.fault(buf);
    }

    // Each note in turn, from where the previous one was found to start (or should).
    double t = b.start;
    for (size_t i = 0; i < notes.size(); i++) {
        const Note& n = notes[i];
        const double len = n.loops * loopseconds;
        // The timer counts whole ticks, so the real period is slightly short of the asked one: 440
        // Hz gives 2711 ticks, a half of 1.136 ms.
        const double half = std::floor(timerhz / n.hz) / timerhz / 2;
        // A note long enough to show its wave is found by it, near where it should start:
        // a falling crossing one half after its start and a rising one a half later.
        // On a real clock the notes before it may have run a little long.
        if (len > 2.2 * half) {
            double found = -1;
            for (size_t x = 0; x + 1 < all.size(); x++) {
                const double start = all[x].at - half;
                if (all[x].rising || std::abs(start - t) > 0.0015) continue;
                // The next crossing must confirm the pitch, or one left over from the previous
                // note could pass for this note's first.
                if (!all[x + 1].rising || std::abs(all[x + 1].at - all[x].at - half) > 0.03 * half + 30e-6) continue;
                if (found < 0 || std::abs(start - t) < std::abs(found - t)) found = start;
            }
            // With no match, t stays at the time worked out from the notes before.
            if (found >= 0) t = found;
        }
        // Both ends are left out so that a neighbour's crossings do not spoil the frequency. A 20
        // ms note loses 1 ms at each end; one under 0.3 ms has nothing left and stays unmeasured.
        const double margin = std::max(0.00015, len * 0.05);
        std::vector<Crossing> in;
        for (const Crossing& x : all)
            if (x.at > t + margin && x.at < t + len - margin) in.push_back(x);
        Heard h{n.hz, 0, -1, -1};
        if (in.size() >= 2) {
            // Crossings lie half a period apart: 5 of them over 4 ms span 4 halves, which is 500
            // Hz.
            h.measuredhz = double(in.size() - 1) / (2 * (in.back().at - in.front().at));
            if (std::abs(h.measuredhz - n.hz) > 0.01 * n.hz) {
                std::snprintf(buf, sizeof buf, "note %zu: %.2f Hz, not %d Hz", i + 1, h.measuredhz, n.hz);
                c.fault(buf);
            }
            // The wave starts high: falling crossings are an odd number of halves in.
            const double measuredhalf = (in.back().at - in.front().at) / double(in.size() - 1);
            const double into = (in.front().at - t) / measuredhalf;
            long k = std::lround(into);
            // If the rounded count disagrees with the crossing's direction, the neighbour on the
            // nearer side is taken. A falling crossing 2.4 halves in rounds to 2, which would be
            // rising, so k becomes 3.
            if ((std::labs(k) % 2 == 1) == in.front().rising) k += into > double(k) ? 1 : -1;
            h.start = in.front().at - double(k) * measuredhalf;
            t = h.start;
        }
        c.notes.push_back(h);
        t += len;
    }
    // Lengths need a second pass, since a note ends where the next one was found to start; the
    // last ends with the burst.
    for (size_t i = 0; i < c.notes.size(); i++) {
        Heard& h = c.notes[i];
        const double next = i + 1 < c.notes.size() ? c.notes[i + 1].start : b.end;
        if (h.start < 0 || next < 0) continue;
        h.length = next - h.start;
        const double len = notes[i].loops * loopseconds;
        if (std::abs(h.length - len) > lengthtol) {
            std::snprintf(buf, sizeof buf, "note %zu (%d Hz): %.3f ms, not %.3f ms", i + 1, h.hz, h.length * 1e3,
                          len * 1e3);
            c.fault(buf);
        }
    }

    if (exact) {
        // The ideal speaker: each note starts its wave high, edges every half period of
        // the timer's count (an odd count high one tick longer).
        std::vector<double> ideal;
        // Level 0 stands for the silence before the first note, whose rise is not a crossing.
        double begin = 0, level = 0;
        for (const Note& n : notes) {
            const double count = std::floor(timerhz / n.hz), end = begin + n.loops * loopseconds;
            // A note that ended low is cut off by the next one starting high, which adds a rising
            // crossing at the boundary.
            if (level < 0) ideal.push_back(begin);
            level = 1;
            for (int k = 1;; k++) {
                // For a count of 2711 the edges fall at 1356, 2711 and 4067 ticks.
                const double e = begin + (std::floor(k / 2) * count + (k % 2 ? std::ceil(count / 2) : 0)) / timerhz;
                if (e >= end) break;
                ideal.push_back(e);
                level = -level;
            }
            begin = end;
        }
        std::vector<double> times;
        for (const Crossing& x : all) times.push_back(x.at - b.start);
        // Both lists are thinned by the same rule, so that they can be compared by index.
        times = spaced(times);
        ideal = spaced(ideal);
        if (ideal.size() != times.size()) {
            std::snprintf(buf, sizeof buf, "%zu zero crossings, not %zu", times.size(), ideal.size());
            c.fault(buf);
        }
        for (size_t i = 0; i < std::min(ideal.size(), times.size()); i++) {
            if (std::abs(times[i] - ideal[i]) > 25e-6) {
                std::snprintf(buf, sizeof buf, "crossing %zu at %.4f ms, not %.4f ms", i + 1, times[i] * 1e3,
                              ideal[i] * 1e3);
                c.fault(buf);
                // One missing or extra crossing shifts all that follow, so only the first mismatch
                // is reported.
                break;
            }
        }
    }
    return c;
}

bool silentfrom(const std::vector<int16_t>& s, double from, int floor) {
    // A time at or past the end leaves no samples to test and counts as silent.
    for (size_t i = size_t(std::max(from, 0.0) * rate); i < s.size(); i++)
        if (std::abs(s[i]) > floor) return false;
    return true;
}

std::string describe(const Check& c) {
    std::ostringstream out;
    for (const auto& f : c.faults) out << f << "\n";
    for (const Heard& h : c.notes) {
        out << h.hz << " Hz:";
        // Values that could not be measured are left out of the text.
        if (h.measuredhz > 0) out << " heard " << h.measuredhz << " Hz";
        if (h.length >= 0) out << ", " << h.length * 1e3 << " ms";
        out << "\n";
    }
    return out.str();
}

}  // namespace tesk::listen
