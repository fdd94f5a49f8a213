// The browser host's messages as its page reads them: a program run by webmain on one end
// of a socket pair, its datagrams read from the other. The first frame holds every cell,
// later ones the runs of changed cells (small gaps bridged), a cursor that moved alone a
// frame of no runs, an unchanged screen nothing; a code page switched is said, then every
// cell is sent again.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <tesk/host/web/web.h>
#include <tesk/host/web/wire.h>
#include <tesk/pc/pc.h>

namespace tesk {
namespace {

// The messages the program sent, to its end.
std::vector<std::string> runinpage(const Program& program) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(sv[0]);
        webmain(program, sv[1], {});
    }
    close(sv[1]);
    std::vector<std::string> got;
    char buf[65536];
    for (;;) {
        const ssize_t n = recv(sv[0], buf, sizeof buf, 0);
        if (n <= 0) break;
        got.emplace_back(buf, size_t(n));
    }
    close(sv[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got;
}

unsigned u16(const std::string& s, size_t at) { return uint8_t(s[at]) | unsigned(uint8_t(s[at + 1])) << 8; }

struct Run {
    unsigned first;
    std::vector<unsigned> cells;
};

// A frame's runs; its header is checked by the caller.
std::vector<Run> runs(const std::string& m) {
    std::vector<Run> out;
    for (size_t at = wire::frameheader; at + 4 <= m.size();) {
        Run r{u16(m, at), {}};
        const unsigned count = u16(m, at + 2);
        at += 4;
        for (unsigned k = 0; k < count && at + 2 <= m.size(); k++, at += 2) r.cells.push_back(u16(m, at));
        out.push_back(r);
    }
    return out;
}

// The frames alone, in order, and the status the end said.
std::vector<std::string> frames(const std::vector<std::string>& ms, int& status) {
    std::vector<std::string> out;
    status = -1;
    for (const std::string& m : ms) {
        if (m[0] == wire::frame) out.push_back(m);
        if (m[0] == wire::end) status = uint8_t(m[1]);
    }
    return out;
}

constexpr uint16_t text = 0xB800;
void put(unsigned cell, uint16_t value) { vramput(text, uint16_t(cell * 2), value); }

TEST(WebFrames, EveryCellFirstThenTheChangedRunsWithSmallGapsBridged) {
    int status = 0;
    const auto f = frames(runinpage([] {
                              busyloop(0);  // draws: the first frame
                              put(5, 0x1E41);
                              put(8, 0x1E42);   // two unchanged cells between: one run
                              put(20, 0x4F43);  // eleven between: a run of its own
                              busyloop(0);
                              busyloop(0);  // nothing changed: nothing sent
                              return 3;
                          }),
                          status);
    EXPECT_EQ(status, 3);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0][1], 3);   // mode
    EXPECT_EQ(f[0][2], 25);  // rows
    EXPECT_EQ(f[0][3], 80);  // columns
    const auto all = runs(f[0]);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, 0u);
    ASSERT_EQ(all[0].cells.size(), 2000u);
    const auto changed = runs(f[1]);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].first, 5u);
    EXPECT_EQ(changed[0].cells, (std::vector<unsigned>{0x1E41, all[0].cells[6], all[0].cells[7], 0x1E42}));
    EXPECT_EQ(changed[1].first, 20u);
    EXPECT_EQ(changed[1].cells, std::vector<unsigned>{0x4F43});
}

TEST(WebFrames, ACursorMovedAloneIsAFrameOfNoRuns) {
    int status = 0;
    const auto f = frames(runinpage([] {
                              busyloop(0);
                              Regs r;
                              r.ah = 0x02;  // the cursor to row 7, column 12
                              r.bh = 0;
                              r.dh = 7;
                              r.dl = 12;
                              int86(0x10, r);
                              busyloop(0);
                              return 0;
                          }),
                          status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[1].size(), wire::frameheader);
    EXPECT_EQ(f[1][4], 7);
    EXPECT_EQ(f[1][5], 12);
    EXPECT_EQ(f[1][8] & wire::hiddencursor, 0);
}

TEST(WebFrames, ACodePageSwitchedIsSaidAndEveryCellSentAgain) {
    std::vector<std::string> ms = runinpage([] {
        busyloop(0);
        setcodepage(850);
        busyloop(0);
        return 0;
    });
    std::vector<char> kinds;
    for (const std::string& m : ms) kinds.push_back(m[0]);
    EXPECT_EQ(std::string(kinds.begin(), kinds.end()), "fpfx");
    ASSERT_EQ(ms.size(), 4u);
    EXPECT_EQ(u16(ms[1], 1), 850u);
    const auto again = runs(ms[2]);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].cells.size(), 2000u);
}

}  // namespace
}  // namespace tesk
