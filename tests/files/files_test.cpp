// The one writer and the one bounded reader, on real files of every kind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <tesk/files/files.h>

namespace tesk {
namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tesk-files-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void put(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }
    std::string get(const std::string& name) const {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    size_t entries() const {
        return size_t(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
    }
    char kind(const std::string& name) const {
        struct stat st {};
        if (::lstat(path(name).c_str(), &st) != 0) return 'x';
        return S_ISREG(st.st_mode)    ? 'f'
               : S_ISLNK(st.st_mode)  ? 'l'
               : S_ISFIFO(st.st_mode) ? 'p'
               : S_ISDIR(st.st_mode)  ? 'd'
               : S_ISCHR(st.st_mode)  ? 'c'
                                      : '?';
    }
    std::filesystem::path dir;
};

// Each kind of target: written in place of a regular file, through a link, as a stream, or
// refused with the file as it was; never a temporary file left behind.
TEST_F(Files, WritesWhatIsOursAndRefusesTheRest) {
    put("target", "old");
    ASSERT_EQ(::symlink("target", path("link").c_str()), 0);
    ASSERT_EQ(::symlink("link", path("link2").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", path("dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(path("dir").c_str(), 0755), 0);
    put("readonly", "keep");
    ASSERT_EQ(::chmod(path("readonly").c_str(), 0444), 0);
    put("private", "mine");
    ASSERT_EQ(::chmod(path("private").c_str(), 0600), 0);
    // A device node of our own, so that a fault cannot replace the system's /dev/null.
    const bool device = ::mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // A temporary name someone might plant, pointing at a file not to be touched.
    put("victim", "safe");
    ASSERT_EQ(::symlink("victim", path("private.part").c_str()), 0);
    ASSERT_EQ(::symlink("victim", path("private.tmp").c_str()), 0);

    struct Case {
        const char* name;
        const char* refusal;  // nullptr: written
        char kindafter;
    };
    const Case cases[] = {
        {"new", nullptr, 'f'},
        {"private", nullptr, 'f'},
        {"link", nullptr, 'l'},
        {"link2", nullptr, 'l'},
        {"null", nullptr, 'c'},
        {"dangling", "a symbolic link to nothing", 'l'},
        {"fifo", "a FIFO that nobody reads", 'p'},
        {"dir", "a directory", 'd'},
        {"readonly", "the file is read-only", 'f'},
    };
    for (const Case& c : cases) {
        if (std::string(c.name) == "null" && !device) continue;
        std::string why;
        EXPECT_EQ(writewhole(path(c.name), "new bytes", why), c.refusal == nullptr) << c.name << ": " << why;
        EXPECT_EQ(why, c.refusal ? c.refusal : "") << c.name;
        EXPECT_EQ(kind(c.name), c.kindafter) << c.name;
    }
    EXPECT_EQ(get("new"), "new bytes");
    EXPECT_EQ(get("target"), "new bytes");  // through both links
    EXPECT_EQ(get("private"), "new bytes");
    EXPECT_EQ(get("readonly"), "keep");
    EXPECT_EQ(get("victim"), "safe");
    struct stat st {};
    ASSERT_EQ(::stat(path("private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(::stat(path("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    EXPECT_EQ(entries(), size_t(device ? 13 : 12));  // what was made above, and new
}

// A FIFO with a reader, and a descriptor named as /dev/fd/N (a shell's /dev/stdout), are
// streams: the bytes arrive, the FIFO stays a FIFO.
TEST_F(Files, WritesStreamsAsStreams) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    std::string heard;
    std::thread reader([&] {
        std::ifstream in(path("fifo"));
        std::stringstream s;
        s << in.rdbuf();
        heard = s.str();
    });
    // The reader opens in its own time; the writer is refused until it has.
    std::string why;
    bool done = false;
    for (int i = 0; i < 2000 && !done; i++) {
        done = writewhole(path("fifo"), "through the pipe", why);
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.join();
    EXPECT_TRUE(done) << why;
    EXPECT_EQ(heard, "through the pipe");
    EXPECT_EQ(kind("fifo"), 'p');

    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    FileWriter w;
    ASSERT_TRUE(w.open("/dev/fd/" + std::to_string(pipefd[1]))) << w.reason();
    EXPECT_TRUE(w.streaming());
    EXPECT_TRUE(w.write("on the descriptor"));
    EXPECT_TRUE(w.commit()) << w.reason();
    ::close(pipefd[1]);
    char buf[64] = {};
    EXPECT_EQ(::read(pipefd[0], buf, sizeof buf), 17);
    EXPECT_STREQ(buf, "on the descriptor");
    ::close(pipefd[0]);
}

// Past the file-size limit the write fails as on a full disk, the process lives on, and
// the file is as it was, with nothing beside it.
TEST_F(Files, AFileSizeLimitIsAFullDisk) {
    put("out", "before");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::string why;
        const bool wrote = writewhole(path("out"), std::string(100000, 'x'), why);
        ::_exit(!wrote && why == "the disk is full" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(get("out"), "before");
    EXPECT_EQ(entries(), 1u);
}

// An uncommitted write leaves nothing behind; a failed write commits nothing.
TEST_F(Files, AnUnfinishedWriteLeavesTheFileAsItWas) {
    put("out", "before");
    {
        FileWriter w;
        ASSERT_TRUE(w.open(path("out")));
        ASSERT_TRUE(w.write("half"));
    }
    EXPECT_EQ(get("out"), "before");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(Files, ReadsWithinTheBoundAndOnlyWhatIsMeant) {
    put("small", "12345");
    {
        std::ofstream(dir / "sparse");
        std::filesystem::resize_file(dir / "sparse", 1 << 30);
    }
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(path("dir").c_str(), 0755), 0);
    struct Case {
        std::string path;
        size_t limit;
        Streams streams;
        ReadOutcome::Kind kind;
        const char* reason;
    };
    const Case cases[] = {
        {path("small"), 5, Streams::refused, ReadOutcome::ok, ""},
        {path("small"), 4, Streams::refused, ReadOutcome::toolarge, "larger than 4 bytes"},
        {path("sparse"), 1 << 20, Streams::refused, ReadOutcome::toolarge, "larger than 1048576 bytes"},
        {path("dir"), 100, Streams::read, ReadOutcome::notregular, "a directory"},
        {path("fifo"), 100, Streams::refused, ReadOutcome::notregular, "not a regular file"},  // not waited on
        {"/dev/zero", 1 << 20, Streams::refused, ReadOutcome::notregular, "not a regular file"},
        {"/dev/zero", 1 << 20, Streams::read, ReadOutcome::toolarge, "larger than 1048576 bytes"},
        {path("missing"), 100, Streams::refused, ReadOutcome::failed, "No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string data = "untouched";
        const ReadOutcome r = readwhole(c.path, c.limit, data, c.streams);
        EXPECT_EQ(r.kind, c.kind) << c.path;
        EXPECT_EQ(r.reason(), c.reason) << c.path;
        EXPECT_EQ(data, r ? "12345" : "untouched") << c.path;
    }
    std::string data;
    EXPECT_EQ(readwhole(path("sparse"), 1 << 20, data).size, int64_t(1) << 30);  // refused unread, its size known
}

}  // namespace
}  // namespace tesk
