/*
 * Turns an escaped exception into an exit status and a message, and rebuilds the command line for
 * a runner.
 */
#include <tesk/host/base/runner.h>

#include <exception>
#include <vector>

namespace tesk {

int runcaught(const Program& program, std::optional<std::string>& escaped) {
    // A message left from an earlier run must not outlive a normal return.
    escaped.reset();
    try {
        return program();
    } catch (const std::exception& e) {
        escaped = e.what();
    } catch (...) {
        escaped = "an exception that is no std::exception";
    }
    return exceptionstatus;
}

int runwithrest(Runner runner, int argc, char** argv, int first, const Program& program) {
    std::vector<char*> args{argc > 0 ? argv[0] : nullptr};
    for (int i = first; i < argc; i++) args.push_back(argv[i]);
    args.push_back(nullptr);
    // The closing null is not counted: argc 4 with first 2 passes 3.
    return runner(int(args.size() - 1), args.data(), program);
}

}  // namespace tesk
