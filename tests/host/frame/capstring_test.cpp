// Capability strings with their parameters put in, against the terminal library's own
// interpreter: every numeric capability of every installed terminfo entry, and strings
// that use each operation of the language.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <tesk/host/frame/capstring.h>
#include <tesk/host/terminal/internal/terminfo.h>

// Last: its capability macros would rename what follows.
#include <term.h>

namespace tesk {
namespace {

std::string reference(const std::string& cap, int a, int b) { return nopadding(tiparm(cap.c_str(), a, b)); }

const int firsts[] = {0, 1, 7, 9, 15, 42, 99, 255};
const int seconds[] = {0, 1, 8, 79, 131};

void expectsame(const std::string& cap, const std::string& where) {
    for (int a : firsts)
        for (int b : seconds)
            EXPECT_EQ(capparam(cap, a, b), reference(cap, a, b)) << where << " \"" << cap << "\" " << a << ", " << b;
}

TEST(CapParam, EveryNumericCapabilityOfEveryInstalledEntry) {
    const char* const names[] = {"cup",  "cuf", "cub", "cud", "cuu", "hpa", "vpa",  "setaf", "setab", "setf",
                                 "setb", "ech", "ich", "dch", "il",  "dl",  "indn", "rin",   "csr",   "rep"};
    int entries = 0;
    for (const char* top : {"/lib/terminfo", "/usr/share/terminfo", "/etc/terminfo"}) {
        std::error_code err;
        for (const auto& f : std::filesystem::recursive_directory_iterator(top, err)) {
            if (!f.is_regular_file()) continue;
            const std::string term = f.path().filename().string();
            if (terminfo::setup(term.c_str(), 1) != 1) continue;
            entries++;
            for (const char* name : names)
                if (const char* cap = terminfo::string(name)) expectsame(cap, term + " " + name);
        }
    }
    EXPECT_GT(entries, 10) << "too few terminfo entries to compare";
}

TEST(CapParam, EachOperation) {
    const char* const caps[] = {
        "\x1b[%i%p1%d;%p2%dH",  // %i, %d
        "%p1%c%p2%c",           // %c, a NUL made 0x80
        "%p1%02d|%p2%3d|%p1%:-4d|%p2%x|%p2%X|%p2%o|%p1%#x|%p1% d|%p2%5.3d",
        "%p1%p2%+%d %p1%p2%-%d %p1%p2%*%d %p1%p2%/%d %p1%p2%m%d",  // division by 0 too
        "%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d %p1%~%d %p1%!%d",
        "%p1%p2%=%d %p1%p2%<%d %p1%p2%>%d %p1%p2%A%d %p1%p2%O%d",
        "%{12}%{5}%-%d %'A'%p1%+%c",
        "%p1%Pa%p2%PZ%ga%gZ%+%d %gq%d",  // variables, one never set
        "%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;",
        "%?%p1%t[%?%p2%tboth%eone%;]%;%%",
        "%+%+%d%p1",             // an empty stack
        "%p1%d$<5>%p2%d$<2*/>",  // padding
        "%",
        "%p",
        "%{12",
        "%'",
        "%?%p1%t",  // cut short
    };
    for (const char* cap : caps) expectsame(cap, "case");
    // Beyond the two given, parameters are 0 (the library would read past its arguments).
    EXPECT_EQ(capparam("%p3%p9%+%d;%p1%d", 4, 5), "0;4");
    EXPECT_EQ(capparam("", 4, 5), "");
}

}  // namespace
}  // namespace tesk
