/// \file
#pragma once

#include <tesk/host/base/runner.h>

namespace tesk {

/// The runner behind every program's "-script" build: PROGRAM-script SCRIPT [TRANSCRIPT]
/// runs the program headless under the script and writes the transcript (to standard
/// output without a second argument) as the run goes. Exits 0 when the run completed,
/// 2 on a bad command line or script, or when the transcript could not be written
/// (the run then stops early); the message is on standard error. An exception that
/// escapes the program ends the run: its message goes into the transcript and onto
/// standard error, and the status is exceptionstatus. TESK_SOUND=off in the environment
/// keeps the speaker's notes (the key clicks among them) out of the transcript; auto,
/// speaker and bell leave them in, and any other value is a bad command line.
int scriptmain(int argc, char** argv, const Program& program);

}  // namespace tesk
