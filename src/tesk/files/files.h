/// \file
/// Files written safely and read within a bound, for every program and library of the
/// toolkit. A writer never replaces what is not a regular file of the user's: a file is
/// either written whole or left as it was; a reader never holds more than it was told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tesk {

/// How a whole-file read ended.
struct ReadOutcome {
    /// Read whole; the system refused; not a regular file (nor a stream it may read); too large.
    enum Kind { ok, failed, notregular, toolarge };
    Kind kind = ok;     ///< how it ended
    int error = 0;      ///< errno, when failed
    int64_t size = -1;  ///< when too large: the file's size if known, else -1 (only the limit was passed)
    size_t limit = 0;   ///< the limit the read was given

    explicit operator bool() const { return kind == ok; }  ///< whether the file was read whole
    /// Why, in words: "a directory", "not a regular file", "larger than N bytes", or the system's.
    std::string reason() const;
};

/// What a whole-file read takes besides a regular file.
enum class Streams {
    refused,  ///< a regular file alone; a FIFO, a device or a directory is refused unopened
    read,     ///< a FIFO or a character device read to its end, within the limit too
};

/// Reads the whole file at path into data, refusing it once it passes limit bytes, before
/// holding more (a regular file larger than limit is refused unread).
ReadOutcome readwhole(const std::string& path, size_t limit, std::string& data, Streams streams = Streams::refused);

/// Writes one file so that it is either whole or as it was. A regular file (or a new one)
/// is written to a temporary file made beside it, synced, given the old file's mode and
/// owner, and renamed over it; a symbolic link is written through to its target and stays
/// a link; a FIFO or a character device is written as a stream. Refused: a directory, a
/// block device, a socket, a read-only file, a link to nothing, a FIFO nobody reads.
class FileWriter {
public:
    FileWriter() = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    /// Removes the temporary file of a write never committed.
    ~FileWriter();

    /// False, with reason(), when path may not be written.
    bool open(const std::string& path);
    /// Opens path to add to its end (made when missing), for a log or a printout that
    /// grows: the bytes go straight into the file, each write whole or failed, and commit
    /// syncs them. Refused as open refuses; a FIFO or a device is written as a stream.
    bool openappend(const std::string& path);
    /// False from the first failure on; the bytes are written in full or not at all.
    bool write(const void* data, size_t n);
    bool write(std::string_view s) { return write(s.data(), s.size()); }  ///< the same for a string
    /// Puts the file in place (or ends the stream); false, with reason(), when it could not
    /// be done, and then nothing is left behind; false too when the file is in place but
    /// its directory could not be synced, so that a crash may yet undo it.
    bool commit();
    /// Why the last call failed, in words ("the disk is full", "the file is read-only" ...).
    const std::string& reason() const { return reason_; }
    /// True when the file is written as a stream (a FIFO, a terminal, /dev/stdout).
    bool streaming() const { return stream_; }

private:
    void fail(const std::string& why);
    void fail(int error);
    void discard();
    // Begins a write to path, either way: true when path names a descriptor given to the
    // program (/dev/stdout, /dev/fd/N), which is then written as a stream (ok says whether
    // it could be); false for a file to open.
    bool given(const std::string& path, bool& ok);

    int fd_ = -1;
    bool stream_ = false;
    bool append_ = false;
    bool failed_ = false;
    std::string temp_, target_, reason_;
};

/// The whole of bytes written to path as FileWriter does; false with why.
bool writewhole(const std::string& path, std::string_view bytes, std::string& why);

/// A system error in words, a write past the file-size limit (ulimit -f) or the quota
/// reported as what it is to the user: "the disk is full".
std::string fileerror(int error);

/// Makes a write past the file-size limit fail (EFBIG, a full disk) instead of ending the
/// process by SIGXFSZ; a program that writes through a library (a database) calls it at
/// start. FileWriter::open calls it too. A handler the program set is left as it is.
void nosizesignal();

}  // namespace tesk
