// File reading. Only regular files open, so a directory or a device can never hang
// or feed a reader endlessly; every open file is counted so that leaks show.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <tesk/pc/internal/machine.h>

namespace tesk {

struct PcFile {
    std::FILE* f;
    PcFile* next;
};

namespace {

PcFile* files = nullptr;
int count = 0;

}  // namespace

PcFile* pcfopen(const char* path, const char* mode) {
    if (!path || !mode || std::strcmp(mode, "rb") != 0) return nullptr;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    auto* pf = new PcFile{f, files};
    files = pf;
    count++;
    return pf;
}

size_t pcfread(void* dst, size_t size, size_t n, PcFile* f) { return std::fread(dst, size, n, f->f); }

int pcferror(PcFile* f) { return std::ferror(f->f); }

int pcfclose(PcFile* f) {
    for (PcFile** p = &files; *p; p = &(*p)->next) {
        if (*p == f) {
            *p = f->next;
            break;
        }
    }
    const int r = std::fclose(f->f);
    delete f;
    count--;
    return r;
}

int openfiles() { return count; }

namespace machine {

void resetfiles() {
    while (files) pcfclose(files);
}

}  // namespace machine
}  // namespace tesk
