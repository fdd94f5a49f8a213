#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace tesk {

namespace {

// /dev/stdout and its kind name a descriptor the program already has: written through a
// copy of it, so that what the shell opened (a pipe, a file opened to append) is honoured.
int descriptorof(const std::string& path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t n = std::strlen(prefix);
        // At most nine digits are accepted, so the number cannot overflow an int: "/dev/fd/12"
        // gives 1, then 1 * 10 + 2 = 12. A bare prefix names no descriptor.
        if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 9) continue;
        int fd = 0;
        for (size_t i = n; i < path.size(); i++) {
            if (path[i] < '0' || path[i] > '9') return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

// The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
mode_t newfilemode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// "a" gives ".", "/a" gives "/", and "/x/a" gives "/x".
std::string dirof(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string fileerror(int error) {
    if (error == ENOSPC || error == EFBIG || error == EDQUOT) return "the disk is full";
    return std::strerror(error);
}

void nosizesignal() {
    struct sigaction old {};
    if (::sigaction(SIGXFSZ, nullptr, &old) != 0) return;
    // With SA_SIGINFO set the handler is stored in the other member, so the flag is tested before
    // sa_handler is read.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL) std::signal(SIGXFSZ, SIG_IGN);
}

std::string ReadOutcome::reason() const {
    switch (kind) {
    case ok: return "";
    case failed: return fileerror(error);
    // readwhole sets EISDIR for a directory and leaves error at 0 for the other kinds it refuses.
    case notregular: return error == EISDIR ? "a directory" : "not a regular file";
    case toolarge: return "larger than " + std::to_string(limit) + " bytes";
    }
    return "";
}

ReadOutcome readwhole(const std::string& path, size_t limit, std::string& data, Streams streams) {
    ReadOutcome r;
    r.limit = limit;
    // Unblocked, so that a FIFO with no writer is refused rather than waited for.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (streams == Streams::refused ? O_NONBLOCK : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        r.kind = ReadOutcome::failed;
        r.error = errno;
        return r;
    }
    struct stat st {};
    // The open descriptor is examined, not the path, so what is checked is what is then read.
    if (::fstat(fd, &st) != 0) {
        r.kind = ReadOutcome::failed;
        r.error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        r.kind = ReadOutcome::notregular;
        r.error = EISDIR;
    } else if (!S_ISREG(st.st_mode) &&
               (streams == Streams::refused || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))) {
        r.kind = ReadOutcome::notregular;
    } else if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit) {
        r.kind = ReadOutcome::toolarge;
        r.size = st.st_size;
    }
    if (r.kind != ReadOutcome::ok) {
        ::close(fd);
        return r;
    }
    std::string got;
    if (S_ISREG(st.st_mode)) got.reserve(size_t(st.st_size));
    char buf[64 * 1024];
    for (;;) {
        // One byte past the limit tells a file of the limit from a longer one.
        const size_t want = std::min(sizeof buf, limit + 1 - got.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.kind = ReadOutcome::failed;
            r.error = errno;
            break;
        }
        if (n == 0) break;
        got.append(buf, size_t(n));
        // The size test above does not cover a stream, or a file that grew after fstat. Here size
        // stays -1, as only the limit is known to be passed.
        if (got.size() > limit) {
            r.kind = ReadOutcome::toolarge;
            break;
        }
    }
    ::close(fd);
    // data changes only on success; after any failure the caller still has what it held.
    if (r.kind == ReadOutcome::ok) data = std::move(got);
    return r;
}

FileWriter::~FileWriter() { discard(); }

void FileWriter::fail(const std::string& why) {
    failed_ = true;
    reason_ = why;
}

void FileWriter::fail(int error) { fail(fileerror(error)); }

// Safe to repeat, as both members are reset. It leaves failed_ and reason_ alone, so reason()
// still answers afterwards; a stream has no temporary name, and bytes already sent stay sent.
void FileWriter::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool FileWriter::given(const std::string& path, bool& ok) {
    discard();
    failed_ = stream_ = append_ = false;
    reason_.clear();
    target_ = path;
    nosizesignal();
    const int fd = descriptorof(path);
    if (fd < 0) return false;
    stream_ = true;
    fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) fail(errno);
    ok = fd_ >= 0;
    return true;
}

bool FileWriter::open(const std::string& path) {
    if (bool ok = false; given(path, ok)) return ok;
    struct stat st {};
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        fail(errno);
        return false;
    }
    if (exists && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) {
        fail(errno == ENOENT ? std::string("a symbolic link to nothing") : fileerror(errno));
        return false;
    }
    if (exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        // Unblocked to open, so that a FIFO nobody reads is refused, not waited on for ever.
        stream_ = true;
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) {
            fail(errno == ENXIO ? std::string("a FIFO that nobody reads") : fileerror(errno));
            return false;
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        return true;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        fail("a directory");
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        fail("not a regular file");
        return false;
    }
    // The write bits too, as root passes every access check.
    if (exists && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) {
        fail("the file is read-only");
        return false;
    }
    if (exists) {
        // A link's target is what is replaced, beside itself, so the link stays a link.
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) {
            fail(errno);
            return false;
        }
        target_ = real;
        std::free(real);
    }
    std::string temp = target_ + ".XXXXXX";
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) {
        fail(errno);
        return false;
    }
    temp_ = temp;
    // Root writing someone else's file leaves it theirs; where the owner cannot be kept,
    // the file becomes ours with the mode it had. The mode after the owner, which clears it.
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        const bool kept = ::fchown(fd_, st.st_uid, st.st_gid) == 0 || ::fchown(fd_, uid_t(-1), st.st_gid) == 0;
        (void)kept;
    }
    if (::fchmod(fd_, exists ? st.st_mode & 07777 : newfilemode()) != 0) {
        fail(errno);
        discard();
        return false;
    }
    return true;
}

bool FileWriter::openappend(const std::string& path) {
    if (bool ok = false; given(path, ok)) return ok;
    // Unblocked to open, so that a FIFO nobody reads is refused, not waited on for ever.
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd_ < 0) {
        fail(errno == ENXIO    ? std::string("a FIFO that nobody reads")
             : errno == EISDIR ? std::string("a directory")
             : errno == EACCES ? std::string("the file is read-only")
                               : fileerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        fail(errno);
    } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        stream_ = true;
    } else if (!S_ISREG(st.st_mode)) {
        fail("not a regular file");
    }
    if (failed_) {
        discard();
        return false;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    append_ = !stream_;
    return true;
}

bool FileWriter::write(const void* data, size_t n) {
    if (failed_ || fd_ < 0) return false;
    const char* p = static_cast<const char*>(data);
    // The system may take fewer bytes than asked: of 10, if 4 are taken, p moves on 4 and 6
    // remain.
    while (n > 0) {
        const ssize_t done = ::write(fd_, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            fail(errno);
            return false;
        }
        p += done;
        n -= size_t(done);
    }
    return true;
}

bool FileWriter::commit() {
    if (fd_ < 0 && !failed_) fail(EBADF);
    if (failed_) {
        discard();
        return false;
    }
    if (stream_) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) fail(errno);
        return !failed_;
    }
    // Closed whether or not the sync went through.
    const int fd = fd_;
    fd_ = -1;
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0 && errno != EINTR && !failed_) fail(errno);
    if (append_) return !failed_;
    if (!failed_ && ::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
    if (failed_) {
        discard();
        return false;
    }
    temp_.clear();
    // The rename itself made lasting: the file is in place, but a crash could undo it
    // unless its directory is synced. A file system that syncs no directories (EINVAL)
    // has nothing more to do.
    const int dir = ::open(dirof(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        fail(errno);
        return false;
    }
    if (::fsync(dir) != 0 && errno != EINVAL) fail(errno);
    ::close(dir);
    return !failed_;
}

// The chain stops at the first step that fails, and why is set only then; the writer's destructor
// removes any temporary file left.
bool writewhole(const std::string& path, std::string_view bytes, std::string& why) {
    FileWriter w;
    if (w.open(path) && w.write(bytes) && w.commit()) return true;
    why = w.reason();
    return false;
}

}  // namespace tesk
