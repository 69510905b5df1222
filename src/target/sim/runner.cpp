#include "target/sim/runner.h"
#include "target/sim/sim.h"
#include "target/common/emu/hardware.h"

#include <filesystem>
#include <stdlib.h>
#include <unistd.h>

#define MAX_ADVANCE_MS 1000  // the clock moves on at most this far between looks at the script
#define STUCK_MS       10000 // a firmware away from its main loop this long is stuck
#define POWER_OFF_MS   10000 // time a power-off may take (saving, the shutdown tune)

static FILE *out;
static const RunnerOptions *opts;

static void show_console(void) {
    if (opts->console) {
        std::string text = sim::Console();
        fwrite(text.data(), 1, text.size(), out);
    }
    sim::ClearConsole();
}

static void runner_answer(enum ScriptAnswer kind, const char *text) {
    if (kind == SCRIPT_ANSWER_OK && !opts->verbose) return;
    show_console();
    fprintf(out, "%s\n", text);
    fflush(out);
}

// The firmware mounts FILESYSTEM_ROOT below its start directory: either a copy of the file
// system, or a link to it in a fresh start directory. Returns the start directory made for a
// link, "" for a copy (the simulated host removes that itself).
static bool prepare_file_system(const std::filesystem::path &fs, bool in_place,
                                std::string *link_dir) {
    std::error_code ec;
    link_dir->clear();
    if (!in_place) {
        std::string root = sim::MakeFileSystem();
        std::filesystem::copy(fs, root,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing,
                              ec);
        return !ec;
    }
    char templ[] = "/tmp/tavrin-run-XXXXXX";
    if (!mkdtemp(templ)) return false;
    *link_dir = templ;
    std::filesystem::path root = std::filesystem::path(*link_dir) / FILESYSTEM_ROOT;
    std::filesystem::create_directories(root.parent_path(), ec);
    if (!ec) std::filesystem::create_directory_symlink(fs, root, ec);
    return !ec && chdir(link_dir->c_str()) == 0;
}

// Runs the firmware until the script is done; the exit code.
static int run_script(const std::vector<ScriptCommand> &cmds) {
    size_t next = 0;
    sim::Boot(1);
    while (sim::Running()) {
        while (next < cmds.size() && SCRIPT_Room() > 0)
            SCRIPT_Queue(&cmds[next++]);
        if (next == cmds.size() && SCRIPT_Idle()) break;
        s32 step = (s32)(SCRIPT_WakeAt() - sim::Now());
        sim::Advance((u32)(step < 1 ? 1 : step > MAX_ADVANCE_MS ? MAX_ADVANCE_MS : step));
        show_console();
        sim::ClearBusLog();
        if (sim::Now() - SCRIPT_LastStepAt() > STUCK_MS) {
            fprintf(out, "ERROR: the transmitter has not been back in its main loop for %u ms\n",
                    sim::Now() - SCRIPT_LastStepAt());
            return RUNNER_STUCK;
        }
    }
    bool powers_off = !cmds.empty() && cmds.back().op == SCRIPT_POWEROFF;
    if (powers_off) {
        for (u32 waited = 0; sim::Running() && waited < POWER_OFF_MS; waited += 100) {
            sim::Advance(100);
            show_console();
            sim::ClearBusLog();
        }
    }
    if (sim::Running() == powers_off) {
        fprintf(out, "ERROR: the transmitter %s\n",
                powers_off ? "did not turn off" : "turned off before the script ended");
        return RUNNER_STUCK;
    }
    return RUNNER_OK;
}

int RUNNER_Run(const std::vector<ScriptCommand> &cmds, const RunnerOptions &options,
               FILE *answers) {
    out = answers;
    opts = &options;
    std::error_code ec;
    std::filesystem::path fs = std::filesystem::absolute(options.fs_root, ec);
    if (ec || !std::filesystem::is_directory(fs, ec)) {
        fprintf(out, "ERROR: no file system at '%s'\n", options.fs_root.c_str());
        return RUNNER_BAD_RUN;
    }
    sim::Reset();
    std::string link_dir;
    if (!prepare_file_system(fs, options.in_place, &link_dir)) {
        fprintf(out, "ERROR: cannot use the file system at '%s'\n", options.fs_root.c_str());
        sim::Reset();
        return RUNNER_BAD_RUN;
    }
    ScriptHost host = {runner_answer, options.out_dir.c_str()};
    SCRIPT_Begin(&host);
    EMU_SetIdleHook(SCRIPT_Step);
    int rc = run_script(cmds);
    SCRIPT_End();
    EMU_SetIdleHook(NULL);
    show_console();
    if (rc == RUNNER_OK && SCRIPT_Failures()) rc = RUNNER_FAILED;
    sim::Reset();
    if (!link_dir.empty()) std::filesystem::remove_all(link_dir, ec);
    fflush(out);
    return rc;
}
