/// \file
/// An animated GIF of a run: each frame the program drew, shown for as long as it
/// stayed on the screen, in the picture's own colours (at most 16, so nothing is
/// dithered). Frames that changed nothing are merged with the one before.
#pragma once

#include <cstdint>
#include <string>

#include <tesk/host/picture/picture.h>

struct GifFileType;

namespace tesk {

/// An animated GIF being written.
class Animation {
public:
    /// Opens path, to draw the frames in look; throws PictureError.
    Animation(const std::string& path, const Look& look);
    ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    /// The screen as it is from micros on (any time base, never going back).
    void frame(const Screen& s, int64_t micros);
    /// Writes what is pending; the last frame is shown until micros, or a second at
    /// least, so that a looping viewer shows the end before the start again.
    void finish(int64_t micros);

    /// Frames in the file so far.
    size_t frameswritten() const { return written_; }

private:
    void emit(int delay);
    void close();

    std::string path_;
    Look look_;
    GifFileType* gif_ = nullptr;
    Screen last_;              // the screen of the pending frame
    Picture pending_;          // drawn from last_, not yet written
    Picture shown_;            // what the file shows after the frames written
    std::vector<Rgb> global_;  // the file's colour table, the first frame's
    int64_t pendingcs_ = -1;   // when the pending frame began, in hundredths of a second
    bool haspending_ = false;
    size_t written_ = 0;
};

}  // namespace tesk
