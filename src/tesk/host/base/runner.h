/// \file
/// What a host runs, and the one shape every host's runner has, so that a program's
/// main can be written once for all its hosts.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tesk {

/// A program as a host runs it: anything callable that returns the exit status. A plain
/// function converts, and so does a lambda that carries the program's state.
using Program = std::function<int()>;

/// The status of a program that an exception escaped: every host gives the screen back,
/// puts the exception's message on standard error and ends with this (a status no
/// toolkit path uses).
constexpr int exceptionstatus = 70;

/// Runs the program for a host, catching what escapes it: then the status is
/// exceptionstatus and escaped holds what the exception said (empty when it said nothing,
/// and for anything that is no std::exception, that it is none). Left empty otherwise.
int runcaught(const Program& program, std::optional<std::string>& escaped);

/// A host's runner: the command line meant for the host (argv[0] is the program's name;
/// the headless host takes SCRIPT [TRANSCRIPT] after it, the terminal host nothing) and
/// the program. Returns the status to exit with. `tesk::terminalmain` and
/// `tesk::scriptmain` are runners.
using Runner = int (*)(int argc, char** argv, const Program& program);

/// Calls runner with the program's name and the words of the command line from argv[first]
/// on, for a program whose own arguments come first (`cardfile FORM SCRIPT TRANSCRIPT`).
int runwithrest(Runner runner, int argc, char** argv, int first, const Program& program);

}  // namespace tesk
