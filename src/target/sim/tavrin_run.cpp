// The headless runner's process entry: reads the command line and the script, and runs it on
// the simulated transmitter.

#include "target/sim/runner.h"

#include <filesystem>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <unistd.h>

// The limit counts bytes after a chunk has been added, so a script of exactly 16 MiB still passes
// and the text can grow past it by at most one read buffer.
#define MAX_SCRIPT_BYTES (16 * 1024 * 1024)

static void print_usage(const char *program) {
    printf("Usage: %s [--fs DIR] [--in-place] [--out DIR] [--console] [--verbose] [SCRIPT|-]\n"
           "Runs the Tavrin firmware without a window on a simulated transmitter whose clock\n"
           "moves only as the script says, and applies the script's commands (standard input\n"
           "when SCRIPT is - or missing).\n"
           "\n"
           "  --fs DIR     the transmitter's file system (default: the one staged next to this\n"
           "               program, " FILESYSTEM_ROOT ")\n"
           "  --in-place   run on DIR itself, so that saving writes into it; without it the\n"
           "               run uses a copy that is thrown away afterwards\n"
           "  --out DIR    the folder that the script's file names are taken from (default:\n"
           "               the current directory); scripts can't name files outside it\n"
           "  --console    show the firmware's console lines among the answers\n"
           "  --verbose    also show the \"ok\" that every command answers\n"
           "\n"
           "Exit codes: 0 every expectation held, 1 one failed or a command could not be done,\n"
           "2 a bad script (its line and column are shown), option or file system, 3 the\n"
           "firmware stopped answering.\n",
           program);
}

// Resolves the running program's own link, so the default folder is found next to the binary
// whatever the current directory is. If the link can't be read, the bare name is returned and is
// then relative to the current directory.
static std::string staged_file_system(void) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return FILESYSTEM_ROOT;
    return (exe.parent_path() / FILESYSTEM_ROOT).string();
}

// Returns false for a read error as well as for a script over the limit. In both cases text keeps
// what was read so far, so the caller must not use it.
static bool read_all(FILE *fh, std::string *text) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fh)) > 0) {
        text->append(buf, n);
        if (text->size() > MAX_SCRIPT_BYTES) return false;
    }
    // fread gives 0 at the end of the input and on an error alike; the stream's error flag tells
    // them apart.
    return !ferror(fh);
}

// The value of an option that needs one, or NULL after saying what is missing.
static const char *option_value(int argc, char **argv, int *i) {
    // Moves the caller's index onto the value, so the loop in main does not take the folder for
    // another argument. An empty string counts as missing.
    if (*i + 1 < argc && argv[*i + 1][0]) return argv[++*i];
    fprintf(stderr, "%s: %s needs a folder (try --help)\n", argv[0], argv[*i]);
    return NULL;
}

int main(int argc, char **argv) {
    RunnerOptions options;
    // Set before the options are read, so that --fs replaces it.
    options.fs_root = staged_file_system();
    const char *script = NULL;
    const char *out_dir = ".";
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            print_usage(argv[0]);
            return 0;
        } else if (strcmp(arg, "--fs") == 0) {
            const char *v = option_value(argc, argv, &i);
            if (!v) return RUNNER_BAD_RUN;
            options.fs_root = v;
        } else if (strcmp(arg, "--out") == 0) {
            if (!(out_dir = option_value(argc, argv, &i))) return RUNNER_BAD_RUN;
        } else if (strcmp(arg, "--in-place") == 0) {
            options.in_place = true;
        } else if (strcmp(arg, "--console") == 0) {
            options.console = true;
        } else if (strcmp(arg, "--verbose") == 0) {
            options.verbose = true;
        } else if (arg[0] == '-' && arg[1]) {
            // A lone - does not come here, because its second character is the terminator; it is
            // stored as the script name and later selects standard input.
            fprintf(stderr, "%s: unknown option '%s' (try --help)\n", argv[0], arg);
            return RUNNER_BAD_RUN;
        } else if (script) {
            fprintf(stderr, "%s: one script at a time ('%s' and '%s')\n", argv[0], script, arg);
            return RUNNER_BAD_RUN;
        } else {
            script = arg;
        }
    }
    std::error_code ec;
    // The error_code overloads report failure through ec instead of throwing, so a bad folder ends
    // in a message and an exit code.
    std::filesystem::path out = std::filesystem::absolute(out_dir, ec);
    if (ec || !std::filesystem::is_directory(out, ec)) {
        fprintf(stderr, "%s: no folder '%s' for the script's files\n", argv[0], out_dir);
        return RUNNER_BAD_RUN;
    }
    // Works on the text of the path alone: the default "." in /work becomes /work/. and then
    // /work/, without following symbolic links.
    options.out_dir = out.lexically_normal().string();

    std::string text;
    const char *name = script && strcmp(script, "-") != 0 ? script : "<stdin>";
    FILE *fh = script && strcmp(script, "-") != 0 ? fopen(script, "rb") : stdin;
    // When fopen failed, read_all is not called and the message leaves out the reason in brackets.
    if (!fh || !read_all(fh, &text)) {
        fprintf(stderr, "%s: cannot read the script '%s'%s\n", argv[0], name,
                fh ? " (too long, or a read error)" : "");
        return RUNNER_BAD_RUN;
    }
    if (fh != stdin) fclose(fh);

    std::vector<ScriptCommand> cmds;
    ScriptError err;
    // The whole script is parsed before the run begins, so a syntax error near its end is reported
    // before any command has been carried out.
    if (!SCRIPT_Parse(text.data(), text.size(), &cmds, &err)) {
        fprintf(stderr, "%s:%d:%d: %s\n", name, err.line, err.column, err.reason);
        return RUNNER_BAD_RUN;
    }
    return RUNNER_Run(cmds, options, stdout);
}
