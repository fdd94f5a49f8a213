// A host that looks over the headless host's shoulder: it passes every call on and
// lets a test act at the moments the program meets its host, so a test can sample the
// program's state while it waits for a key or as it sounds a tune.
#pragma once

#include <functional>

#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>

namespace tesk {

class HostWatch final : public Host {
public:
    explicit HostWatch(HeadlessHost& inner) : inner_(inner) {}
    ~HostWatch() override {
        if (gethost() == this) sethost(nullptr);
    }
    // Call inside HeadlessHost::runwith, which has just made the inner host current.
    void install() { sethost(this); }

    std::function<void(bool idle)> onpoll;       // idle: nothing drawn since the last look
    std::function<void(uint32_t hz)> onspeaker;  // 0: silent
    std::function<void()> onoutput;

    void poll(bool idle) override {
        if (onpoll) onpoll(idle);
        inner_.poll(idle);
    }
    int64_t nowmicros() override { return inner_.nowmicros(); }
    void busy(uint64_t micros) override { inner_.busy(micros); }
    void bell() override { inner_.bell(); }
    int64_t clocknanos() override { return inner_.clocknanos(); }
    void speaker(const SpeakerChange& c) override {
        if (onspeaker) onspeaker(c.hz());
        inner_.speaker(c);
    }
    void output(const char* s, size_t n) override {
        if (onoutput) onoutput();
        inner_.output(s, n);
    }
    bool outputisconsole() override { return inner_.outputisconsole(); }
    [[noreturn]] void exit(int status) override { inner_.exit(status); }

private:
    HeadlessHost& inner_;
};

}  // namespace tesk
