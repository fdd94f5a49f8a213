/*
 * Runs a program under a script file and turns every outcome into an exit status. The script is
 * read and parsed first, then the sound setting is applied, and after that the output is opened;
 * the host then writes its transcript through an ostream over FdBuf as the run goes. FdBuf keeps
 * the first write error, which is looked at once the run is over and outranks an escaped
 * exception, which in turn outranks an audio error.
 */
#include <tesk/host/headless/scriptmain.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include <tesk/files/files.h>
#include <tesk/host/base/pagesetting.h>
#include <tesk/host/headless/headless.h>
#include <tesk/text/cp437.h>

namespace tesk {

namespace {

// The transcript goes straight to a file descriptor through a buffer, so that a run
// of any length takes little memory and a failed write is seen, with its reason.
class FdBuf final : public std::streambuf {
public:
    explicit FdBuf(int fd) : fd_(fd) { setp(buf_, buf_ + sizeof buf_); }
    // Writes what is left even when a font or picture error leaves scriptmain early, past its own
    // flush.
    ~FdBuf() override { drain(); }
    int error() const { return error_; }
    // Writes out the whole buffer, going on after a short write: of 100 bytes with 60 taken, the
    // next call offers the other 40. Once an error is kept nothing more is written.
    bool drain() {
        const char* p = pbase();
        size_t n = size_t(pptr() - pbase());
        while (n > 0 && !error_) {
            const ssize_t w = ::write(fd_, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // A write that takes nothing sets no errno, so EIO stands in and the loop ends.
                error_ = w < 0 ? errno : EIO;
                break;
            }
            p += w;
            n -= size_t(w);
        }
        // Emptied after a failure too, so the bytes that could not be written are dropped.
        setp(buf_, buf_ + sizeof buf_);
        return !error_;
    }

protected:
    // Called when the 65,536 bytes are full: they are written out and c becomes the first of the
    // next load. After an error it returns eof, which marks the stream as failed.
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    int fd_;
    int error_ = 0;
    char buf_[64 * 1024];
};

// Far above any script, so that a device that never ends is refused.
constexpr size_t largestscript = 64 << 20;

}  // namespace

int scriptmain(int argc, char** argv, const Program& program) {
    const std::string me = showable(argc > 0 ? argv[0] : "script");
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s SCRIPT [TRANSCRIPT]\n", me.c_str());
        return 2;
    }
    const int codepage = codepagesetting(me.c_str());
    if (!codepage) return 2;
    const std::string scriptname = showable(argv[1]);
    std::string text;
    if (const ReadOutcome r = readwhole(argv[1], largestscript, text, Streams::read); !r) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", me.c_str(), scriptname.c_str(), r.reason().c_str());
        return 2;
    }
    Script script;
    try {
        script = Script::parse(text, codepage);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s: %s: %s\n", me.c_str(), scriptname.c_str(), showable(e.what()).c_str());
        return 2;
    }
    // Assigning a new string lets go of the script's memory before the run, which clear() need not
    // do.
    text = std::string();
    // TESK_SOUND as the terminal host takes it: off keeps the speaker's notes out of the
    // transcript; the others leave them in.
    if (const char* v = std::getenv("TESK_SOUND"); v && *v) {
        const std::string sound = v;
        if (sound == "off") script.notes = false;
        else if (sound != "auto" && sound != "speaker" && sound != "bell") {
            std::fprintf(stderr, "%s: TESK_SOUND must be auto, speaker, bell or off, not \"%s\"\n", me.c_str(),
                         showable(sound).c_str());
            return 2;
        }
    }

    const std::string outname = argc == 3 ? showable(argv[2]) : "standard output";
    // Opened only after the script and settings are accepted, because O_TRUNC would otherwise wipe
    // an earlier transcript for a run that never starts.
    const int fd = argc == 3 ? ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) : 1;
    if (fd < 0) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", me.c_str(), outname.c_str(), std::strerror(errno));
        return 2;
    }
    int error;
    std::string audioerror, escaped;
    {
        // Declared in this order so that the host goes first, then the stream, then the buffer,
        // all before the descriptor is closed.
        FdBuf buf(fd);
        std::ostream out(&buf);
        HeadlessHost host(std::move(script));
        host.stream(&out);
        try {
            const Transcript t = host.run(program);
            audioerror = t.audioerror;
            escaped = t.escaped;
        } catch (const FontError& e) {
            std::fprintf(stderr, "%s: %s\n", me.c_str(), showable(e.what()).c_str());
            return 2;
        } catch (const PictureError& e) {
            std::fprintf(stderr, "%s: %s\n", me.c_str(), showable(e.what()).c_str());
            return 2;
        }
        out.flush();
        // A stream already marked as failed skips its flush, so the buffer is drained directly as
        // well.
        buf.drain();
        error = buf.error();
    }
    // Closing can report a late write error; an earlier one is kept, and standard output is left
    // open.
    if (argc == 3 && ::close(fd) != 0 && !error) error = errno;
    if (error) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", me.c_str(), outname.c_str(), std::strerror(error));
        return 2;
    }
    // The transcript is whole and says so too; the status tells a caller what went wrong.
    if (!escaped.empty()) {
        std::fprintf(stderr, "%s: %s\n", me.c_str(), showable(escaped).c_str());
        return exceptionstatus;
    }
    if (!audioerror.empty()) {
        std::fprintf(stderr, "%s: %s\n", me.c_str(), showable(audioerror).c_str());
        return 2;
    }
    // The program's own exit status is not passed on.
    return 0;
}

}  // namespace tesk
