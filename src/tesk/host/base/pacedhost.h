/// \file
/// What every host on the real clock does alike, written once: the keys decoded into a
/// queue and fed to the BIOS buffer as it has room, the idle waits (a tick, stretched to a
/// second after ten quiet seconds), the frame limiter while the program draws, the busy
/// waits timed from their stamps, and the clocks. A host derives from PacedHost and
/// supplies its own drawing, input and the few things only it does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include <tesk/host/base/keydecode.h>
#include <tesk/pc/host.h>

namespace tesk {

/// The pacing's figures, the PC's among them.
namespace pacing {
constexpr int64_t tick = biostick;   ///< one BIOS clock tick, microseconds: the longest idle wait
constexpr int64_t frame = 16000;     ///< microseconds between redraws while the program is busy drawing
constexpr int64_t second = 1000000;  ///< a second, in microseconds
/// After this long with no key and nothing drawn the idle waits stretch to a second. They
/// end a tick past whole seconds of the quiet, and the look after one is not a wait, so a
/// wait of whole seconds from the last key or draw (the help box's 20) still ends within a
/// tick of its time; the blanker's minutes end at most a second late.
constexpr int64_t quietafter = 10 * second;
constexpr int64_t stretchlate = tick;  ///< how far past whole seconds of quiet a stretched wait ends
constexpr size_t biosbuffer = 15;      ///< keystrokes the BIOS buffer holds
constexpr size_t queuebound = 4096;    ///< decoded keys waiting for room in it
constexpr uint8_t insertbit = 0x80;    ///< the shift flags' Ins state, which the BIOS flips on each Ins
}  // namespace pacing

/// How long an idle wait is, quiet microseconds after the last key or drawing; stretched is
/// set when it is a stretched one (whose running out lets the next look go straight on).
int64_t idlewait(int64_t quiet, bool& stretched);

/// A host on the real clock: poll, busy and the clocks as every such host has them. The
/// host draws, reads its input and says what else it does through the calls below.
class PacedHost : public Host {
public:
    /// While the program draws, shows the screen at most once a frame and takes the keys
    /// without waiting; when it is idle, shows everything, then waits for input up to a
    /// tick (a second once quiet), less while a sequence is unfinished or the host asks.
    void poll(bool idle) override;
    /// The wall clock, local time.
    int64_t nowmicros() override;
    /// Draws, then waits that long, taking keys all the while, as the PC's keyboard
    /// interrupt would. Timed from where the last wait was to end when this one follows it
    /// at once, and from a note's stamp, so the notes of a tune keep their lengths however
    /// late a sleep wakes or long a draw takes.
    void busy(uint64_t micros) override;
    /// The monotonic clock, standing where a busy wait was to end just after it.
    int64_t clocknanos() override;

protected:
    /// Shows video memory; calls drawn().
    virtual void draw() = 0;
    /// Reads input, waiting up to waitmicros for it, decodes it into events_ and hands
    /// them to takekeys(). True when the wait ran out with nothing.
    virtual bool readinput(int64_t waitmicros) = 0;
    /// Waits up to leftnanos of a busy wait, taking what input comes.
    virtual void busywait(int64_t leftnanos) = 0;
    /// The screen needs drawing though nothing was drawn (a code page switched).
    virtual bool stale() { return false; }
    /// At the start of each poll.
    virtual void beforepoll() {}
    /// After each look at the input in a poll (a host sends the sound due).
    virtual void afterlook() {}
    /// Once the program has been idle with its keys read, before the wait.
    virtual void resting() {}
    /// A bound on the idle wait of the host's own; a bounded wait is no stretched one.
    virtual void boundwait(int64_t& wait, bool& stretched) {
        (void)wait;
        (void)stretched;
    }
    /// After an idle wait.
    virtual void afterwait() {}
    /// Whether a decoded event goes to the queue; a host may act on it instead, or change it.
    virtual bool keep(KeyEvent& e) {
        (void)e;
        return true;
    }

    /// Notes a draw: the frame limiter counts from it.
    void drawn();
    /// The events decoded: Ctrl-C ends the program with 130, as DOS ends it; a refused
    /// character rings the bell once for all of them; the rest are queued, bounded (more
    /// typed ahead than anyone can mean goes, with one bell).
    void takekeys();
    /// The queue into the BIOS buffer as far as it has room, a mouse event after the keys
    /// before it, as it came.
    void deliver();
    /// Notes a speaker change: a busy wait just after it counts from its stamp.
    void spoke(int64_t at) { lastspeaker_ = at; }

    KeyDecoder decoder_;            ///< the input's decoder
    std::vector<KeyEvent> events_;  ///< what readinput() decoded, for takekeys()
    int64_t escwait_ = 25000;       ///< microseconds an Esc waits for the rest of its sequence
    int64_t lastactive_ = 0;        ///< the last key, drawing or change of the screen (monotonic microseconds)
    bool drewall_ = false;          ///< the last draw showed everything drawn so far

private:
    int64_t lastdraw_ = 0;
    uint64_t readatwait_ = 0;  // keys the program had read when the host last waited
    bool lookfree_ = false;    // a stretched wait ran out: the next look does not wait
    int64_t busyuntil_ = 0;    // monotonic nanoseconds where the last busy wait was to end
    int64_t lastspeaker_ = 0;  // the stamp of the speaker's last change
    std::deque<KeyEvent> queue_;
    bool overflowed_ = false;  // keys were dropped since the queue was last empty
    uint8_t insert_ = 0;
};

}  // namespace tesk
