#include <tesk/host/base/speaker.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace tesk {

namespace {

constexpr double timerhz = timerclock;
constexpr double nanos = 1e9;
constexpr int taps = 2 * SpeakerSound::halfwidth;
constexpr int phases = 64;  // edges placed to 1/64 of a sample (0.3 µs)
// Above this the wave is beyond hearing: band-limited, it is its own mean.
constexpr double audible = SpeakerSound::rate / 2.0;
// The small speaker: two one-pole sections at 8 kHz, no overshoot on a click.
constexpr double lowpasshz = 8000;
// Buzzes: the error tune's low notes come closer together than this; two refusals,
// each a whole tune, never do.
constexpr double buzzhz = 100;
constexpr int64_t buzzgap = 80'000000;

// One band-limited step per phase: the sum of a windowed sinc, each row summing to one
// so that a step of 1 leaves the level at exactly 1.
using Kernel = std::array<std::array<double, taps>, phases>;

const Kernel& kernel() {
    static const Kernel k = [] {
        Kernel t{};
        const double cutoff = 0.85;  // of the Nyquist frequency
        for (int p = 0; p < phases; p++) {
            double total = 0;
            for (int j = 0; j < taps; j++) {
                // Tap j is sample floor(q) - halfwidth + 1 + j for an edge at q.
                const double x = double(j - SpeakerSound::halfwidth + 1) - double(p) / phases;
                const double s = x == 0 ? cutoff : std::sin(std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
                const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * x / SpeakerSound::halfwidth) +
                                 0.08 * std::cos(2 * std::numbers::pi * x / SpeakerSound::halfwidth);
                t[p][j] = s * std::max(w, 0.0);
                total += t[p][j];
            }
            for (double& v : t[p]) v /= total;
        }
        return t;
    }();
    return k;
}

const double lowpass = 1 - std::exp(-2 * std::numbers::pi * lowpasshz / SpeakerSound::rate);

}  // namespace

SpeakerSound::SpeakerSound(int64_t start) : base_(start), delta_(taps + 1, 0.0) { kernel(); }

void SpeakerSound::change(const SpeakerChange& c) { pending_.push_back(c); }

double SpeakerSound::position(int64_t t) const { return double(basepos_) + double(t - base_) * rate / nanos; }

int64_t SpeakerSound::next() const { return base_ + (pos_ - basepos_) * int64_t(nanos) / rate; }

bool SpeakerSound::quiet() const { return pending_.empty() && level_ == 0 && pos_ >= lastdelta_ && low2_ == 0; }

void SpeakerSound::skipto(int64_t t) {
    if (!quiet()) return;
    base_ = t;
    basepos_ = pos_;
}

double SpeakerSound::edge(uint64_t k) const {
    const uint64_t high = (count_ + 1) / 2;  // an odd count is high one tick longer
    const uint64_t periods = k / 2;          // whole periods before the edge
    const double ticks = double(periods) * count_ + double(k % 2 ? high : 0);
    return wavestart_ + ticks * rate / timerhz;
}

void SpeakerSound::step(double at, double by) {
    if (by == 0) return;
    // Late changes are heard as soon as they still can be.
    at = std::max(at, double(pos_ - 1));
    const double q = at + halfwidth;
    auto whole = int64_t(std::floor(q));
    int phase = int(std::lround((q - double(whole)) * phases));
    if (phase == phases) {
        whole++;
        phase = 0;
    }
    const int64_t first = whole - halfwidth + 1;
    const size_t from = size_t(first - pos_);
    if (delta_.size() < from + taps) delta_.resize(from + taps, 0.0);
    const auto& row = kernel()[size_t(phase)];
    for (int j = 0; j < taps; j++) delta_[from + size_t(j)] += by * row[size_t(j)];
    lastdelta_ = std::max(lastdelta_, first + taps);
}

void SpeakerSound::apply(const SpeakerChange& c, double at) {
    count_ = c.count ? c.count : 0x10000;
    if (c.restart) {
        wavestart_ = at;
        edges_ = 0;
    }
    sounding_ = c.sounding() && timerhz / count_ < audible;
    double level = 0;
    if (sounding_) {
        // The gate may have opened earlier with the output kept from the speaker: the
        // wave goes on from where it started.
        const double ticks = std::max(at - wavestart_, 0.0) * timerhz / rate;
        const auto periods = uint64_t(ticks / count_);
        const double into = ticks - double(periods) * count_;
        const uint64_t high = (count_ + 1) / 2;
        edges_ = 2 * periods + (into >= double(high) ? 1 : 0);
        level = edges_ % 2 ? -1 : 1;
    }
    step(at, level - level_);
    level_ = level;
}

void SpeakerSound::advance(int64_t end) {
    for (;;) {
        const double change =
            pending_.empty() ? std::numeric_limits<double>::infinity() : position(pending_.front().at);
        const double wave = sounding_ ? edge(edges_ + 1) : std::numeric_limits<double>::infinity();
        const double at = std::min(change, wave);
        if (!(at < double(end))) break;
        if (wave <= change) {
            edges_++;
            const double level = edges_ % 2 ? -1 : 1;
            step(wave, level - level_);
            level_ = level;
        } else {
            apply(pending_.front(), change);
            pending_.pop_front();
        }
    }
}

void SpeakerSound::render(int16_t* out, size_t n) {
    while (n) {
        // A block at a time, so that a long wait of silence needs no long buffer.
        const size_t block = std::min<size_t>(n, 4096);
        const int64_t end = pos_ + int64_t(block);
        if (delta_.size() < block + taps + 1) delta_.resize(block + taps + 1, 0.0);
        advance(end);
        for (size_t i = 0; i < block; i++) {
            sum_ += delta_[i];
            low1_ += lowpass * (sum_ - low1_);
            low2_ += lowpass * (low1_ - low2_);
            const double v = std::clamp(low2_ * amplitude, -32767.0, 32767.0);
            out[i] = int16_t(std::lround(v));
        }
        std::move(delta_.begin() + std::ptrdiff_t(block), delta_.end(), delta_.begin());
        std::fill(delta_.end() - std::ptrdiff_t(block), delta_.end(), 0.0);
        pos_ = end;
        out += block;
        n -= block;
        // Settled on silence: no rounding left to drift.
        if (level_ == 0 && pos_ >= lastdelta_ && std::abs(low2_) * amplitude < 1e-3 &&
            std::abs(low1_) * amplitude < 1e-3) {
            sum_ = low1_ = low2_ = 0;
        }
    }
}

bool BuzzBell::change(const SpeakerChange& c) {
    const uint32_t hz = c.hz();
    if (!hz || hz >= buzzhz) return false;
    if (rung_ && c.at - lastring_ < buzzgap) return false;
    rung_ = true;
    lastring_ = c.at;
    return true;
}

bool writewav(const std::string& path, SpeakerSound& sound, size_t count) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const auto le32 = [](uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
    };
    const auto le16 = [](uint8_t* p, uint32_t v) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    };
    const auto bytes = uint32_t(count * 2);
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0,   0, 0, 0, 0,
                     0,   0,   0,   0,   0, 0, 0, 0, 0,   0,   0,   0,   0,   0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
    le32(h + 4, 36 + bytes);
    le16(h + 20, 1);  // integer samples
    le16(h + 22, 1);  // mono
    le32(h + 24, SpeakerSound::rate);
    le32(h + 28, SpeakerSound::rate * 2);
    le16(h + 32, 2);
    le16(h + 34, 16);
    le32(h + 40, bytes);
    bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;
    // A second at a time: a long run needs no more memory than a short one.
    std::vector<int16_t> block(SpeakerSound::rate);
    std::vector<uint8_t> data(block.size() * 2);
    for (size_t done = 0; ok && done < count; done += block.size()) {
        const size_t n = std::min(block.size(), count - done);
        sound.render(block.data(), n);
        for (size_t i = 0; i < n; i++) le16(&data[2 * i], uint16_t(block[i]));
        ok = std::fwrite(data.data(), 1, 2 * n, f) == 2 * n;
    }
    return std::fclose(f) == 0 && ok;
}

}  // namespace tesk
