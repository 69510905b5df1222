#ifndef SIM_RUNNER_H
#define SIM_RUNNER_H

// Runs a script on the simulated transmitter: the whole firmware booted on a file system, with
// the virtual clock moved on only as far as the script's commands need, so a run takes no
// display, no sound card and far less than its transmitter time, and gives the same output
// every time.
//
//   RUNNER_Run   boot, run the commands, stop the firmware; the exit code

#include "target/common/emu/script.h"

#include <stdio.h>
#include <string>
#include <vector>

struct RunnerOptions {
    std::string fs_root;   // the transmitter's file system: the folder holding tx.ini, models/, ...
    bool in_place = false; // run on it and save into it; otherwise on a copy thrown away after
    std::string out_dir;   // absolute folder that the script's file names are taken from
    bool console = false;  // show the firmware's console lines among the answers
    bool verbose = false;  // show the "ok" of every command too
};

#define RUNNER_OK      0 // every expectation held
#define RUNNER_FAILED  1 // an expectation failed or a command could not be done
#define RUNNER_BAD_RUN 2 // bad script, options or file system: nothing ran
#define RUNNER_STUCK   3 // the firmware stopped coming back to its main loop, or ended

// Answers go to out, one per line. Returns one of the codes above.
int RUNNER_Run(const std::vector<ScriptCommand> &cmds, const RunnerOptions &options, FILE *out);

#endif
