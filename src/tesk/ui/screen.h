/// \file
/// A form's background: a screen image from a compiled file, from a design given as
/// text, or none.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tesk::ui {

/// An 80 x 25 screen image, character then monochrome attribute for each cell. Copies
/// share the cells, so a screen is cheap to pass around.
class Screen {
public:
    /// The bytes of an image: 2000 cells, row after row.
    using Cells = std::array<uint8_t, 4000>;

    /// No image: a form without one is drawn over whatever the screen shows.
    Screen() = default;
    /// The image compiled into this file (by screenimage or tesk_screen_image). Throws
    /// Error when it cannot be read or is not 4000 bytes long.
    static Screen file(const std::string& path);
    /// The image a screen design describes (the text screenimage compiles). Throws
    /// Error naming the line and column of the first fault.
    static Screen design(const std::string& text);
    /// These bytes as they are.
    static Screen image(const Cells& cells);

    /// Whether there is no image.
    bool empty() const { return !cells_; }
    /// The image's bytes; only when not empty.
    const Cells& cells() const { return *cells_; }

private:
    std::shared_ptr<const Cells> cells_;
};

}  // namespace tesk::ui
