// Listening to recorded sound: reads a WAV file or raw samples, splits the sound into
// bursts between silences, and checks each burst against the tune it should be, from
// the sound alone: the frequency of each note from its zero crossings, the length of
// each note from where its wave starts, the length of the whole, and silence after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tesk::listen {

constexpr int rate = 48000;

struct Note {
    int hz;     // as the tune asks for it
    int loops;  // busy-loop passes of 10 µs
};
// The tunes by name: click, click2, menu, prompt, error; "a+b" is one played right after
// the other, as a key click and the error tune of the key it refuses.
std::vector<Note> tune(const std::string& name);

// A 48 kHz mono 16-bit WAV file; false with why when it is not one.
bool readwav(const std::string& path, std::vector<int16_t>& samples, std::string& why);
// Raw 16-bit little-endian samples (what the disk audio driver writes).
std::vector<int16_t> readraw(const std::string& path);

struct Burst {
    double start, end;  // seconds; where the sound passes half its swing
};
// Sound between silences (under an eighth of the swing) of at least gap seconds.
std::vector<Burst> bursts(const std::vector<int16_t>& s, double gap = 0.001);

struct Crossing {
    double at;  // seconds, interpolated between samples
    bool rising;
};
// Zero crossings from one half of the swing to the other.
std::vector<Crossing> crossings(const std::vector<int16_t>& s, double from, double to);

struct Heard {
    int hz;             // the note asked for
    double measuredhz;  // 0 when the note is too short for two crossings
    double start;       // seconds; -1 when its wave shows no crossing to find it by
    double length;      // seconds; -1 when a start of it or the next is not known
};

struct Check {
    bool ok = true;
    std::vector<std::string> faults;
    std::vector<Heard> notes;
    void fault(const std::string& f) {
        ok = false;
        faults.push_back(f);
    }
};

// Checks the burst against the notes: each note's frequency within 1 %, each note's
// length within lengthtol seconds, and the whole (on a real clock, where each note may
// run over by a little, 0.1 ms more a note). With exact (a virtual clock), every
// zero crossing must also fall where the ideal speaker puts it, within 25 µs.
Check checkburst(const std::vector<int16_t>& s, const Burst& b, const std::vector<Note>& notes, double lengthtol,
                 bool exact);

// No sample above the floor from the time on.
bool silentfrom(const std::vector<int16_t>& s, double from, int floor = 0);

std::string describe(const Check& c);

}  // namespace tesk::listen
