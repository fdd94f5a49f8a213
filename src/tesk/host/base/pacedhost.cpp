#include <tesk/host/base/pacedhost.h>

#include <algorithm>
#include <climits>

#include <tesk/host/base/clock.h>
#include <tesk/host/base/keys.h>
#include <tesk/pc/pc.h>

namespace tesk {

using namespace pacing;

int64_t idlewait(int64_t quiet, bool& stretched) {
    stretched = quiet >= quietafter;
    if (!stretched) return tick;
    return ((quiet - stretchlate) / second + 1) * second + stretchlate - quiet;
}

void PacedHost::drawn() {
    lastdraw_ = monotonicmicros();
    drewall_ = true;
}

void PacedHost::poll(bool idle) {
    beforepoll();
    if (!idle) {
        lastactive_ = monotonicmicros();
        if (lastactive_ - lastdraw_ >= frame) draw();
        else drewall_ = false;
        readinput(0);
        deliver();
        afterlook();
        return;
    }
    // Nothing drawn may stay unshown while the host waits; with nothing drawn since a
    // draw that showed everything, there is nothing to look for, unless the screen changed
    // without a cell drawn.
    if (!drewall_ || stale()) draw();
    deliver();
    // With keys in the buffer this is a look at the clock: a program working through
    // typed-ahead keys goes straight on, one that never reads its keys still waits.
    if (keyswaiting() && keysread() != readatwait_) {
        readinput(0);
        deliver();
        afterlook();
        return;
    }
    readatwait_ = keysread();
    resting();
    if (lookfree_) {
        // The program's next look after a long wait, often at the clock, goes straight on.
        lookfree_ = false;
        readinput(0);
        deliver();
        afterlook();
        return;
    }
    const int64_t now = monotonicmicros();
    bool stretched = false;
    int64_t wait = idlewait(now - lastactive_, stretched);
    boundwait(wait, stretched);
    if (const int64_t due = keydeadline(decoder_, escwait_); due >= 0)
        wait = std::min(wait, std::max<int64_t>(due - now, 0));
    lookfree_ = readinput(wait) && stretched;
    deliver();
    afterlook();
    afterwait();
}

int64_t PacedHost::nowmicros() { return localmicros(); }

void PacedHost::busy(uint64_t micros) {
    const int64_t called = monotonicnanos();
    int64_t from = called - busyuntil_ < 1'000000 ? busyuntil_ : called;
    // A note's wait counts from its stamp, not from after the sound system opened for it.
    if (called - lastspeaker_ < 100'000000) from = std::min(from, lastspeaker_);
    draw();
    if (!micros) return;
    // Keys are read all the while; the wait ends at its stamped time, however often it wakes.
    busyuntil_ = from + int64_t(std::min<uint64_t>(micros, uint64_t(INT64_MAX / 4000))) * 1000;
    for (int64_t now = monotonicnanos(); now < busyuntil_; now = monotonicnanos()) busywait(busyuntil_ - now);
}

int64_t PacedHost::clocknanos() {
    const int64_t now = monotonicnanos();
    // Just after a busy wait the program stands where the wait was to end: a sleep that
    // wakes late does not lengthen the note it timed.
    if (now >= busyuntil_ && now - busyuntil_ < 10'000000) return busyuntil_;
    return now;
}

void PacedHost::takekeys() {
    if (!events_.empty()) lastactive_ = monotonicmicros();
    bool refused = false;
    for (KeyEvent& e : events_) {
        if (e.kind == KeyEvent::interrupt) exit(130);  // as DOS ends a program on Ctrl-C
        if (e.kind == KeyEvent::refused) {
            refused = true;  // one bell for a paste of them
            continue;
        }
        if (!keep(e)) continue;
        if (queue_.size() >= queuebound) {
            // More typed ahead than anyone can mean: the rest goes, with one bell.
            if (!overflowed_) bell();
            overflowed_ = true;
            continue;
        }
        queue_.push_back(e);
    }
    events_.clear();
    if (refused) bell();
}

void PacedHost::deliver() {
    while (!queue_.empty() && keyswaiting() < biosbuffer) {
        const KeyEvent e = queue_.front();
        if (e.kind == KeyEvent::mouse) {
            // After the keys before it, as it came.
            if (keyswaiting()) break;
            queue_.pop_front();
            MouseEvent m = e.pointer;
            const ScreenGeometry g = screengeometry();
            m.col = std::min<uint8_t>(m.col, uint8_t(g.columns - 1));
            m.row = std::min<uint8_t>(m.row, uint8_t(g.rows - 1));
            pushmouse(m);
            continue;
        }
        if (mousewaiting()) break;
        queue_.pop_front();
        if (e.keystroke == keystroke::ins) insert_ ^= insertbit;  // the BIOS flips it on each Ins
        pushkey(e.keystroke);
        setshiftflags(uint8_t(insert_ | e.shifts));
    }
    if (queue_.empty()) overflowed_ = false;
}

}  // namespace tesk
