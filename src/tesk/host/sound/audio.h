/// \file
/// The speaker through the sound system. The sound system is loaded when the first note
/// plays (a program that plays none, or runs where there is no sound, never loads it);
/// the device opens on a thread of its own, never holding the program, and closes after
/// a second of quiet with the sound system shut down, so a program waiting for a key has
/// no thread but its own. Where no sound system opens, nothing is said: the error tune's
/// buzz rings the terminal's bell instead (when the setting allows).
#pragma once

#include <cstdint>
#include <memory>

#include <tesk/host/base/speaker.h>
#include <tesk/pc/host.h>

namespace tesk {

/// What may sound: the sound system if one opens, else the bell for the error tune
/// (autodetect); the sound system or nothing (speaker); the bell alone; nothing (off).
enum class SoundSetting : uint8_t { autodetect, speaker, bell, off };

/// The speaker's changes played as they come, on the sound system's device.
class AudioOut {
public:
    /// Opens nothing yet: the device opens on the first note.
    explicit AudioOut(SoundSetting s);
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    /// A change stamped on the monotonic clock (nanoseconds). True when the terminal's
    /// bell should ring for it.
    bool change(const SpeakerChange& c);
    /// The host looks in while the program waits: a second after the last note has
    /// died away, the device closes. True when the terminal's bell should ring: for a
    /// refusal played while a device was opening that has failed to.
    bool idle(int64_t nownanos);
    /// Lets what is still sounding end (up to half a second), then closes the device.
    void drain();
    /// Asks for the device to close.
    void close();
    /// Closes the device and stops the sound system (the program ends), waiting half a
    /// second at most.
    void shutdown();
    /// The device is open.
    bool open() const;

    /// From a change's stamp to the time its sound is due out of the device, beyond the
    /// renderer's own: room for the device to ask for a buffer a little early.
    static constexpr int64_t buffernanos = 12'000000;
    /// The quiet after which the device closes.
    static constexpr int64_t quietnanos = 1'000000000;

private:
    struct Device;
    static Device* abandoned;  // a device whose thread did not end in time
    SoundSetting setting_;
    BuzzBell buzz_;
    bool owed_ = false;  // a bell, should the device opening fail
    std::unique_ptr<Device> device_;
};

}  // namespace tesk
