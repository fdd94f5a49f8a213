/// \file
/// The speaker through the sound system. The device opens on the first note and closes
/// again after a second of quiet, so a program waiting for a key has no audio thread
/// waking for it. Where no sound system opens, nothing is said: the error tune's buzz
/// rings the terminal's bell instead (when the setting allows).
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
    /// died away, the device closes.
    void idle(int64_t nownanos);
    /// Lets what is still sounding end (up to half a second), then closes the device.
    void drain();
    /// Closes the device at once.
    void close();
    /// Closes the device and stops the sound system (the program ends).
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
    SoundSetting setting_;
    bool failed_ = false;  // no sound system: the bell stands in where allowed
    BuzzBell buzz_;
    std::unique_ptr<Device> device_;
};

}  // namespace tesk
