// The PC's printer: the BIOS's and DOS's ways to it, and the paper reaching a file, a
// command, a PDF or nowhere, as the setting says.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <tesk/host/base/printer.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/pc.h>

namespace tesk {
namespace {

namespace fs = std::filesystem;

// Reads in binary, so a stray carriage return or form feed in the paper is compared as it is. A
// file that cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a shell command prints.
std::string run(const std::string& cmd) {
    std::string out;
    // The command's exit status is dropped and a failed popen gives an empty string, so a failure
    // shows in the caller's comparison of the text.
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// A directory of its own for one test, removed with its contents at the end. Tests declare it
// first, so it is destroyed last, after the host or printer that writes into it.
struct Scratch {
    fs::path dir;
    Scratch() {
        char t[] = "/tmp/printer-test.XXXXXX";
        dir = ::mkdtemp(t);
    }
    ~Scratch() { fs::remove_all(dir); }
};

// Calls the printer interrupt 17h: function 0 prints the character in AL and function 2 asks for
// the status. DX holds the port counted from 0, so 0 is LPT1 and 1 is LPT2. The status bits come
// back in AH.
uint8_t bios(uint8_t ah, uint8_t al = 0, uint16_t port = 0) {
    Regs r;
    r.ah = ah;
    r.al = al;
    r.dh = uint8_t(port >> 8);
    r.dl = uint8_t(port);
    int86(0x17, r);
    return r.ah;
}

// A PC program's two pages: one through the BIOS, one through DOS's printer device,
// CR LF line ends, the name in the code page's own letters.
void printtwopages(const std::string& name) {
    // The cast keeps codes from 0x80 up as they are where char is signed. The form feed ends the
    // first page, and what follows through DOS must land on the second.
    for (const char c : "BIOS\r\n" + name + "\r\n\f") bios(0x00, uint8_t(c));
    const std::string dos = "DOS\r\n";
    EXPECT_EQ(doswrite(printerhandle, dos.data(), dos.size()), long(dos.size()));
    // A third way in: the device opened by name gets a handle of its own above the standard one,
    // yet its text must follow on the same page. A failed assertion here leaves just this
    // function, not the test that called it.
    const int prn = dosopen("LPT1:");
    ASSERT_GT(prn, printerhandle);
    EXPECT_EQ(doswrite(prn, "end\r\n\f", 6), 6);
    EXPECT_EQ(dosclose(prn), 0);
}

// The code page is set inside the run, before the first character is printed, because the paper's
// letters are converted by it. The transcript comes back once the run is over, so callers can then
// read the finished file.
Transcript runscript(const std::string& script, int codepage, const std::string& name) {
    HeadlessHost host(Script::parse(script));
    return host.runwith([&] {
        setcodepage(codepage);
        printtwopages(name);
    });
}

TEST(Printer, WithoutOneThePcFindsItNotSelected) {
    HeadlessHost host(Script::parse(""));
    const Transcript t = host.runwith([] {
        const uint8_t st = bios(0x02);
        EXPECT_FALSE(st & printerbits::selected);
        EXPECT_TRUE(bios(0x00, 'x') & printerbits::timeout);
        // Zero and not -1: the handle is open, but no byte was taken.
        EXPECT_EQ(doswrite(printerhandle, "x", 1), 0);
        Regs r;
        r.ah = 0x05;
        r.dl = 'x';
        int86(0x21, r);  // DOS's printer output drops it
    });
    EXPECT_EQ(t.text.find("print"), std::string::npos) << t.text;
}

TEST(Printer, DevicesOpenByTheirDosNames) {
    HeadlessHost host(Script::parse("printer"));
    host.runwith([] {
        // Names match in either case, with or without the colon, and an extension is ignored, as
        // DOS does for its devices.
        for (const char* name : {"PRN", "prn", "LPT1", "lpt1:", "PRN.TXT"}) {
            const int h = dosopen(name);
            // Handles 0 to 4 are the standard ones, so an opened device gets 5 or higher.
            EXPECT_GE(h, 5) << name;
            EXPECT_EQ(dosclose(h), 0);
        }
        for (const char* name : {"LPT2", "PRNX", "", "CON"}) EXPECT_EQ(dosopen(name), -1) << name;
        EXPECT_EQ(dosclose(4), -1);  // the standard handle stays open
        // A handle that is not open gives -1, unlike the open handle of a missing printer, which
        // takes 0 bytes.
        EXPECT_EQ(doswrite(9, "x", 1), -1);
        EXPECT_TRUE(bios(0x02, 0, 1) & printerbits::ioerror);  // LPT2: no port
        EXPECT_EQ(bios(0x02), printerbits::selected | printerbits::notbusy);
    });
}

TEST(Printer, TheTranscriptShowsEachPrintedLine) {
    const Transcript t = runscript("printer", 437, "Ren\x82 K\x94nig");
    // Lines are cut at the line end, so the form feed after the name opens the next line, before
    // DOS. The last form feed has nothing after it and is shown as a line without an end. In code
    // page 437, 0x82 is é and 0x94 is ö.
    EXPECT_NE(t.text.find("print \"BIOS\"\nprint \"René König\"\nprint \"\\x0CDOS\"\nprint \"end\"\n"
                          "print \"\\x0C\" (no line end)\n"),
              std::string::npos)
        << t.text;
}

TEST(Printer, AFileGetsUtf8AndEachRunIsAdded) {
    Scratch s;
    const fs::path out = s.dir / "paper.txt";
    // CR LF becomes a plain LF on the way to the file, while the form feeds stay.
    const std::string want = "BIOS\nПетров\n\fDOS\nend\n\f";
    // Code page 866: 0x8F 0xA5 0xE2 0xE0 0xAE 0xA2 is Петров.
    runscript("printer " + out.string(), 866, "\x8F\xA5\xE2\xE0\xAE\xA2");
    EXPECT_EQ(slurp(out), want);
    // The prefix names the same kind of printer as the bare path above, and this run must add to
    // the file, not replace it.
    runscript("printer file:" + out.string(), 866, "\x8F\xA5\xE2\xE0\xAE\xA2");
    EXPECT_EQ(slurp(out), want + want);
}

TEST(Printer, AFileThatCannotBeWrittenTurnsThePrinterToError) {
    Scratch s;
    HeadlessHost host(Script::parse("printer " + s.dir.string()));  // a directory
    const Transcript t = host.runwith([] {
        // The failure appears at the first character, and the error bit then stays for the status
        // call after it.
        EXPECT_TRUE(bios(0x00, 'x') & printerbits::timeout);
        EXPECT_TRUE(bios(0x02) & printerbits::ioerror);
        EXPECT_EQ(doswrite(printerhandle, "x", 1), 0);
    });
    EXPECT_NE(t.text.find("printer: cannot print to " + s.dir.string() + ": a directory"), std::string::npos) << t.text;
}

TEST(Printer, ACommandTakesTheJobOnItsStandardInput) {
    Scratch s;
    // The blank in the name shows that the quotes in the setting keep it as one argument.
    const fs::path out = s.dir / "lp out";
    // The words split as sh would, and no shell between: the quotes keep the blank.
    runscript("printer |sh -c 'echo job >> \"$1\"; cat >> \"$1\"' sh '" + out.string() + "'", 852,
              "Dvo\xFD\xA0k");  // 852: ř á
    // The word job appears once, so the command was started once: the form feed in the middle did
    // not end the job, as the DOS text followed without idle time.
    EXPECT_EQ(slurp(out), "job\nBIOS\nDvořák\n\fDOS\nend\n\f");
}

TEST(Printer, JobsEndAtAFormFeedFollowedByIdleTime) {
    Scratch s;
    const fs::path out = s.dir / "jobs";
    PrinterSetting setting;
    std::string why;
    ASSERT_TRUE(
        PrinterSetting::parse("|sh -c 'echo start >> " + out.string() + "; cat >> " + out.string() + "'", setting, why))
        << why;
    SettingPrinter p(setting);
    const auto print = [&](const std::string& text) {
        for (const char c : text) ASSERT_TRUE(p.put(uint8_t(c)));
    };
    // The ticks hand the printer its clock. Half the idle time after the first form feed is too
    // short to end the job. From there to 3 is 2.5 idle times after a form feed, so the next text
    // starts a new command. From 3 to 9 is longer still, but the last character was a line end.
    p.tick(0);
    print("one\f");
    p.tick(SettingPrinter::idlemicros / 2);
    print("still one\f");  // no idle time yet: the same job
    p.tick(SettingPrinter::idlemicros * 3);
    print("two\n");
    p.tick(SettingPrinter::idlemicros * 9);  // idle, but no form feed: the job goes on
    print("still two\f");
    // Closes the job still open and reports how its command ended, so it has to come before the
    // file is read.
    EXPECT_TRUE(p.finish()) << p.error();
    EXPECT_EQ(slurp(out), "start\none\fstill one\fstart\ntwo\nstill two\f");
}

TEST(Printer, ACommandThatFailsIsReported) {
    PrinterSetting setting;
    std::string why;
    ASSERT_TRUE(PrinterSetting::parse("|false", setting, why));
    SettingPrinter p(setting);
    p.put('x');
    // A command that starts and then fails is found out here, when its exit status is known. One
    // that cannot be started at all, as below, already fails at the first character.
    EXPECT_FALSE(p.finish());
    EXPECT_EQ(p.error(), "the printer's command false failed with status 1");
    ASSERT_TRUE(PrinterSetting::parse("|/no/such/lp -d q", setting, why));
    SettingPrinter missing(setting);
    EXPECT_FALSE(missing.put('x'));
    EXPECT_TRUE(missing.status() & printerbits::ioerror);
    EXPECT_NE(missing.error().find("cannot run /no/such/lp"), std::string::npos) << missing.error();
}

TEST(Printer, SettingsAreReadWithoutAShell) {
    struct Case {
        const char* text;
        PrinterSetting::Kind kind;
        std::string path;
        std::vector<std::string> argv;
    };
    // Quotes and backslashes group words as in sh, but nothing is expanded: $HOME, $(rm, the
    // backquotes and >f reach the command as plain text. A single prefix is taken off, so
    // file:pdf:odd names a file called pdf:odd.
    const Case cases[] = {
        {"", PrinterSetting::none, "", {}},
        {"none", PrinterSetting::none, "", {}},
        {"out.txt", PrinterSetting::file, "out.txt", {}},
        {"file:pdf:odd", PrinterSetting::file, "pdf:odd", {}},
        {"pdf:out.pdf", PrinterSetting::pdf, "out.pdf", {}},
        {"|lp -d office", PrinterSetting::command, "", {"lp", "-d", "office"}},
        {"|lp -t 'Dues; $HOME' x\\ y \"a\\\"b\"",
         PrinterSetting::command,
         "",
         {"lp", "-t", "Dues; $HOME", "x y", "a\"b"}},
        {"|lp $(rm -rf ~) `x` >f", PrinterSetting::command, "", {"lp", "$(rm", "-rf", "~)", "`x`", ">f"}},
    };
    for (const Case& c : cases) {
        PrinterSetting got;
        std::string why;
        ASSERT_TRUE(PrinterSetting::parse(c.text, got, why)) << c.text << ": " << why;
        EXPECT_EQ(got.kind, c.kind) << c.text;
        EXPECT_EQ(got.path, c.path) << c.text;
        EXPECT_EQ(got.argv, c.argv) << c.text;
    }
    // Refused are a command without words, an open quote and a prefix without a path, and each
    // must give a reason. An empty setting is no error: it means no printer, as in the first case
    // above.
    for (const char* bad : {"|", "|  ", "|lp 'open", "pdf:", "file:"}) {
        PrinterSetting got;
        std::string why;
        EXPECT_FALSE(PrinterSetting::parse(bad, got, why)) << bad;
        EXPECT_FALSE(why.empty());
    }
}

TEST(Printer, APdfHasThePagesAndTheLetters) {
    // The shell gives 0 if both tools are found. Without them the test is skipped, not failed.
    if (std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils missing (tools/deps.sh test)";
    Scratch s;
    const fs::path out = s.dir / "paper.pdf";
    runscript("printer pdf:" + out.string(), 852, "Dvo\xFD\xA0k");
    const std::string info = run("pdfinfo '" + out.string() + "' | sed -n 's/^Pages: *//p'");
    // Two pages from two form feeds: the last one ends page two and must not leave an empty third.
    // The sed command keeps just the number and its line end.
    EXPECT_EQ(info, "2\n");
    const std::string text = run("pdftotext -layout '" + out.string() + "' -");
    EXPECT_NE(text.find("BIOS"), std::string::npos) << text;
    EXPECT_NE(text.find("Dvořák"), std::string::npos) << text;
    // pdftotext puts a form feed between pages, so this shows that DOS is the first text of the
    // second page.
    EXPECT_NE(text.find("\fDOS"), std::string::npos) << text;
    EXPECT_NE(text.find("end"), std::string::npos) << text;
}

}  // namespace
}  // namespace tesk
