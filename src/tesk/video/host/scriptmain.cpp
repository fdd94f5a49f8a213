/*
 * Runs a program under a script without a terminal: the script is read whole and parsed, a
 * HeadlessHost runs the program, and the transcript goes to a file or standard output. Failures
 * handled here print a message and return 2.
 */
#include <tesk/video/host/scriptmain.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <tesk/video/host/headless.h>

namespace tesk {

int scriptmain(int argc, char** argv, int (*program)()) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s SCRIPT [TRANSCRIPT]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    Script script;
    try {
        script = Script::parse(text.str());
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], e.what());
        return 2;
    }
    // The script is moved into the host and must not be used afterwards.
    HeadlessHost host(std::move(script));
    Transcript t;
    try {
        t = host.run(program);
    } catch (const FontError& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 2;
    } catch (const PictureError& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 2;
    }
    if (argc == 3) {
        std::ofstream out(argv[2], std::ios::binary);
        out << t.text;
        // A failed open also leaves the stream failed, so this test covers it too.
        if (!out) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
            return 2;
        }
    } else {
        std::cout << t.text;
    }
    return 0;
}

}  // namespace tesk
