// The desktop emulator's process entry: reads the command line, checks that there is a display
// for the window, then starts the firmware.

#include "main.h"
#include "target/common/emu/fltk.h"
#include "target/common/emu/gamepad.h"
#include "target/common/emu/hardware.h"
#include "target/common/emu/radiolog.h"
#include "target/common/emu/radiotimer.h"
#include "target/common/emu/sound.h"
#include "target/common/emu/script_live.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// The option names are macros for string literals because the usage text and the messages join
// them in at compile time. Each must stay a literal, not a variable.
#define RADIO_LOG_OPTION    "--radio-log"
#define SCRIPT_STDIN_OPTION "--script-stdin"
#define SCRIPT_PIPE_OPTION  "--script-pipe"
#define ZOOM_OPTION         "--zoom"
#define REAL_TIMING_OPTION  "--real-timing"
#define TELEMETRY_OPTION    "--telemetry"
#define GAMEPAD_OPTION      "--gamepad"
#define GAMEPAD_MAP_OPTION  "--gamepad-map"
#define GAMEPAD_DEV_OPTION  "--gamepad-device"
#define SOUNDS_OPTION       "--print-sounds"
#define MAP_FILE_MAX        4096
#define FS_OPTION           "--fs"

static void print_usage(const char *program) {
    char mapping[512];
    GAMEPAD_Describe(mapping, sizeof(mapping));
    // This text is a printf format: a percent sign in it must be doubled, and its two %s take the
    // program name and the mapping, in that order.
    printf(
        "Usage: %s [--help] [" FS_OPTION " DIR] [" RADIO_LOG_OPTION " FILE] [" SCRIPT_STDIN_OPTION
        " | " SCRIPT_PIPE_OPTION " PATH]\n"
        "       [" ZOOM_OPTION " 1|2|3] [" REAL_TIMING_OPTION "] [" TELEMETRY_OPTION
        "] [" SOUNDS_OPTION "]\n"
        "       [" GAMEPAD_OPTION " MAPPING | " GAMEPAD_MAP_OPTION " FILE] [" GAMEPAD_DEV_OPTION
        " PATH]\n"
        "Runs the Tavrin transmitter firmware in a window, on the transmitter's file system:\n"
        "by default " FILESYSTEM_ROOT " in the directory it is started in (the build\n"
        "directory holds one). Without a usable file system it says what is missing and\n"
        "waits in USB mode until it is switched off.\n"
        "\n"
        "  " FS_OPTION " DIR          use DIR as the file system (the folder that holds\n"
        "                     models, media, language and tx.ini)\n"
        "  " RADIO_LOG_OPTION " FILE  write one line per packet the radio sends to FILE\n"
        "                     (replaced if it exists): milliseconds since start, chip,\n"
        "                     RF channel, power setting and the payload bytes in hex, as\n"
        "                     decoded from the radio-bus traffic; for example\n"
        "                     2406 CYRF6936 ch=4 pwr=7 8A 03 00 04 08 0C ...\n"
        "  " SCRIPT_STDIN_OPTION "     take script commands (the language of tavrin-run) from\n"
        "                     standard input as they come; each answers one line\n"
        "                     \"@ ...\" on standard output; files they name are taken\n"
        "                     from the start directory\n"
        "  " SCRIPT_PIPE_OPTION " PATH the same through the named pipe PATH (made if missing)\n"
        "  " ZOOM_OPTION " N           show the screen N times larger (1, 2 or 3), pixels kept\n"
        "                     square; the window grows to fit (F9 steps through the sizes)\n"
        "  " REAL_TIMING_OPTION "      run the radio protocols at the transmitter's speed: one\n"
        "                     protocol timer unit is a microsecond, served by its own\n"
        "                     high-resolution timer, so packets go out at their real rates\n"
        "                     and the radio log shows milliseconds with three decimals.\n"
        "                     Without it (the default) one unit is one millisecond of the\n"
        "                     1 ms tick: every protocol runs a thousand times slower (a\n"
        "                     ZARN packet every few seconds), which costs almost no CPU\n"
        "  " TELEMETRY_OPTION
        "        open the telemetry panel at start (F8 opens and closes it):\n"
        "                     type raw values for the current protocol's telemetry and GPS,\n"
        "                     switch \"Receiver present\" off to let them go stale\n"
        "  " SOUNDS_OPTION "     print \"Sound: <Hz> Hz <ms> ms\" whenever a sound starts\n"
        "  " GAMEPAD_OPTION " MAPPING  how gamepad or joystick axes and buttons act: entries\n"
        "                     aN=I (axis N moves stick input I, 1..4: RIGHT_H, LEFT_V,\n"
        "                     RIGHT_V, LEFT_H; -I reversed) and bN=K (button N acts as key K:\n"
        "                     a key of the map below, Shift keys as capitals, or ENTER,\n"
        "                     EXIT, LEFT, RIGHT, UP, DOWN), separated by commas or blanks.\n"
        "                     The default:\n"
        "                     %s\n"
        "  " GAMEPAD_MAP_OPTION " FILE the same entries from FILE (# starts a comment)\n"
        "  " GAMEPAD_DEV_OPTION " PATH read only PATH (an event device, or a pipe of recorded\n"
        "                     input events); otherwise every joystick or gamepad under\n"
        "                     /dev/input is used, also one plugged in later\n"
        "\n"
        "Keys: sticks q/a w/s e/d r/f, switches x c v z b n, trims Shift+A Q D E S W F R G T H Y,\n"
        "arrows, Enter and Escape as buttons, ' or \\ power off; the mouse is the touch screen.\n"
        "F11 prints the value panel, F12 saves a screenshot of the screen, Shift+F12 one of\n"
        "the whole window, F9 changes the zoom, F8 shows the telemetry panel.\n"
        "Mouse on the value box of a stick (the first four): drag right or up to move it, 1 %%\n"
        "per pixel, or turn the wheel; dragging with the right button springs it back to the\n"
        "centre when let go.\n",
        program, mapping);
}

// Cut to 32 bits, so the microsecond count starts again from 0 after about 71 minutes.
static u32 radio_log_clock(void) {
    return (u32)RADIOTIMER_NowUs();
}

// Opened before the firmware changes into its file system, so a relative name is taken from
// where the emulator was started.
static int start_radio_log(const char *program, const char *path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fprintf(stderr, "%s: cannot write the radio log '%s': %s\n", program, path,
                strerror(errno));
        return 0;
    }
    // The descriptor stays open and now belongs to the radio log. The current time goes along as
    // the start of the log.
    RADIOLOG_Start(fd, RADIOLOG_Now());
    return 1;
}

// Texts for the whole run: the firmware keeps pointers to them.
static char fs_root[PATH_MAX];
// Room for two paths, the folder asked for and the current directory, and the sentences around
// them.
static char fs_problem[3 * PATH_MAX];

// Tells whether the folder holds at least one file ending in .fon, in capitals or not. A name that
// is only ".fon" does not count, and a folder that cannot be opened gives 0.
static int has_font(const char *media) {
    DIR *dir = opendir(media);
    if (!dir) return 0;
    int found = 0;
    while (struct dirent *e = readdir(dir)) {
        size_t len = strlen(e->d_name);
        if (len > 4 && strcasecmp(e->d_name + len - 4, ".fon") == 0) found = 1;
    }
    closedir(dir);
    return found;
}

// The file system must be a folder with its media: the fonts and pictures are made by the
// build, so a folder without them is most likely the source tree's copy, which is never
// written to.
static void check_file_system(const char *root) {
    char where[PATH_MAX];
    // The full path makes the message clearer. If it cannot be found, the name is shown as it was
    // given.
    if (!realpath(root, where)) snprintf(where, sizeof(where), "%s", root);
    struct stat st;
    // The 8 extra bytes hold "/media" and the string's end.
    char media[PATH_MAX + 8];
    snprintf(media, sizeof(media), "%s/media", root);
    if (stat(root, &st) != 0 || !S_ISDIR(st.st_mode)) {
        char cwd[PATH_MAX];
        // The current directory helps only with a relative name: "fs" gives "no folder fs in
        // /home/user", while "/data/fs" is shown alone.
        if (root[0] == '/' || !getcwd(cwd, sizeof(cwd))) cwd[0] = '\0';
        snprintf(fs_problem, sizeof(fs_problem),
                 "No file system: there is no folder %s%s%s. Start the emulator in the build "
                 "directory or name the file system with " FS_OPTION " DIR.",
                 root, cwd[0] ? " in " : "", cwd);
    } else if (!has_font(media)) {
        snprintf(fs_problem, sizeof(fs_problem),
                 "The file system %s has no media (no fonts in media/). The source tree's "
                 "copy is never used: start the emulator in the build directory or name the "
                 "file system with " FS_OPTION " DIR.",
                 where);
    } else {
        // All is in place, so the setting main made, with no problem text, stays.
        return;
    }
    // A problem does not stop the start. FS_Mount will print and draw this text and report failure
    // to the firmware.
    EMU_SetFileSystem(fs_root, fs_problem);
}

// Where script commands come from (standard input or a named pipe); -1: nowhere.
static int script_fd = -1;

static int open_script_pipe(const char *program, const char *path) {
    char why[PATH_MAX + 64];
    script_fd = LIVE_OpenPipe(path, why, sizeof(why));
    // On failure script_fd is negative, the same as without a script, and the caller ends the
    // program.
    if (script_fd >= 0) return 1;
    fprintf(stderr, "%s: %s\n", program, why);
    return 0;
}

// Must run before the firmware mounts its file system, because FS_Mount changes the current
// directory and the files a script names are taken from the start directory.
static void start_script(void) {
    if (script_fd < 0) return;
    // Static, so the text stays valid after this function returns.
    static char start_dir[PATH_MAX];
    if (!getcwd(start_dir, sizeof(start_dir))) strcpy(start_dir, ".");
    LIVE_Start(script_fd, stdout, start_dir);
}

// Reads the whole file into memory and sets the mapping from it. Returns 1 when the mapping was
// accepted. Otherwise it prints the reason and returns 0.
static int read_mapping_file(const char *program, const char *path) {
    static char text[MAP_FILE_MAX];
    FILE *fh = fopen(path, "r");
    if (!fh) {
        fprintf(stderr, "%s: cannot read the gamepad mapping '%s': %s\n", program, path,
                strerror(errno));
        return 0;
    }
    size_t len = fread(text, 1, sizeof(text) - 1, fh);
    // The end of a file is noticed only by a read that goes past it. A file that fills all 4095
    // bytes therefore counts as too long, and 4094 is the longest one taken.
    int too_long = !feof(fh);
    fclose(fh);
    if (too_long) {
        fprintf(stderr, "%s: the gamepad mapping '%s' is too long\n", program, path);
        return 0;
    }
    text[len] = '\0';
    char why[160];
    if (GAMEPAD_SetMapping(text, why, sizeof(why))) return 1;
    fprintf(stderr, "%s: gamepad mapping '%s': %s\n", program, path, why);
    return 0;
}

// The value after an option, or NULL with a message.
static const char *option_value(int argc, char **argv, int *i, const char *what) {
    // An empty value is refused like a missing one.
    if (*i + 1 >= argc || !argv[*i + 1][0]) {
        fprintf(stderr, "%s: %s needs %s (try --help)\n", argv[0], argv[*i], what);
        return NULL;
    }
    // Moves the caller's index onto the value, so that its loop goes on after it: for "--zoom 2"
    // at index 1 this returns argv[2] and leaves the index at 2.
    return argv[++*i];
}

// Reads the options, then sets up what the firmware needs in a fixed order and starts it. Returns
// 0 after --help, 1 when the display or the microsecond timer is missing, and 2 for a bad option
// or a radio log that cannot be written.
int main(int argc, char **argv) {
    const char *radio_log = NULL;
    int zoom = 1, real_timing = 0, telemetry_panel = 0;
    {
        char why[160];
        // Set before the options are read, so a mapping option replaces it and --help has a
        // mapping to describe.
        GAMEPAD_SetMapping(GAMEPAD_DEFAULT_MAPPING, why, sizeof(why));
    }
    snprintf(fs_root, sizeof(fs_root), "%s", FILESYSTEM_ROOT);
    // Options act from left to right as they are read, so when one that sets a value is repeated,
    // the last one counts.
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], ZOOM_OPTION) == 0) {
            const char *value = option_value(argc, argv, &i, "1, 2 or 3");
            if (!value) return 2;
            // Only these exact texts pass, which is why the first character alone gives the number
            // below: '2' - '0' is 2.
            if (strcmp(value, "1") && strcmp(value, "2") && strcmp(value, "3")) {
                fprintf(stderr, "%s: " ZOOM_OPTION " is 1, 2 or 3, not '%s'\n", argv[0], value);
                return 2;
            }
            zoom = value[0] - '0';
            continue;
        }
        if (strcmp(argv[i], REAL_TIMING_OPTION) == 0) {
            real_timing = 1;
            continue;
        }
        if (strcmp(argv[i], TELEMETRY_OPTION) == 0) {
            telemetry_panel = 1;
            continue;
        }
        if (strcmp(argv[i], SOUNDS_OPTION) == 0) {
            SOUND_PrintStarts(1);
            continue;
        }
        if (strcmp(argv[i], GAMEPAD_OPTION) == 0) {
            const char *value = option_value(argc, argv, &i, "a mapping");
            char why[160];
            if (!value) return 2;
            if (!GAMEPAD_SetMapping(value, why, sizeof(why))) {
                fprintf(stderr, "%s: gamepad mapping: %s\n", argv[0], why);
                return 2;
            }
            continue;
        }
        if (strcmp(argv[i], GAMEPAD_MAP_OPTION) == 0) {
            const char *value = option_value(argc, argv, &i, "a file name");
            if (!value || !read_mapping_file(argv[0], value)) return 2;
            continue;
        }
        if (strcmp(argv[i], GAMEPAD_DEV_OPTION) == 0) {
            const char *value = option_value(argc, argv, &i, "a path");
            if (!value) return 2;
            GAMEPAD_SetDevice(value);
            continue;
        }
        if (strcmp(argv[i], SCRIPT_STDIN_OPTION) == 0) {
            // Shares script_fd with the pipe option, so the later of the two on the command line
            // is used.
            script_fd = STDIN_FILENO;
            continue;
        }
        if (strcmp(argv[i], SCRIPT_PIPE_OPTION) == 0) {
            if (i + 1 >= argc || !argv[i + 1][0]) {
                fprintf(stderr, "%s: " SCRIPT_PIPE_OPTION " needs a path (try --help)\n", argv[0]);
                return 2;
            }
            if (!open_script_pipe(argv[0], argv[++i])) return 2;
            continue;
        }
        // Answered inside the loop, before the display is checked, so the help can be read without
        // a display.
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            print_usage(argv[0]);
            return 0;
        }
        if (strcmp(argv[i], RADIO_LOG_OPTION) == 0) {
            if (i + 1 >= argc) {
                fprintf(stderr, "%s: " RADIO_LOG_OPTION " needs a file name (try --help)\n",
                        argv[0]);
                return 2;
            }
            // Only the name is kept here. Opening the file empties it, so that waits until the
            // whole command line has been accepted and an old log survives a mistyped option.
            radio_log = argv[++i];
            continue;
        }
        if (strcmp(argv[i], FS_OPTION) == 0 ||
            strncmp(argv[i], FS_OPTION "=", strlen(FS_OPTION "=")) == 0) {
            // Takes both forms. In "--fs=build/fs" the character after the option name is '=' and
            // the folder follows it. In "--fs build/fs" that character is the string's end and the
            // next argument is used. A last "--fs" with nothing after it gives an empty name,
            // refused below.
            const char *dir = argv[i][strlen(FS_OPTION)] == '=' ? argv[i] + strlen(FS_OPTION "=")
                              : i + 1 < argc                    ? argv[++i]
                                                                : "";
            // A name that would not fit fs_root together with its end is refused rather than cut,
            // since a cut name could point to another folder.
            if (!*dir || strlen(dir) >= sizeof(fs_root)) {
                fprintf(stderr, "%s: " FS_OPTION " needs a folder name (try --help)\n", argv[0]);
                return 2;
            }
            snprintf(fs_root, sizeof(fs_root), "%s", dir);
            continue;
        }
        // The form with an equals sign. An empty name after it is caught later, before the log is
        // opened.
        if (strncmp(argv[i], RADIO_LOG_OPTION "=", strlen(RADIO_LOG_OPTION "=")) == 0) {
            radio_log = argv[i] + strlen(RADIO_LOG_OPTION "=");
            continue;
        }
        fprintf(stderr, "%s: unknown option '%s' (try --help)\n", argv[0], argv[i]);
        return 2;
    }
    const char *display = getenv("DISPLAY");
    // Checked here to give a readable message before any window is opened. An empty DISPLAY counts
    // as none.
    if (!display || !*display) {
        fprintf(stderr, "No display: the emulator opens a window and needs an X display "
                        "(DISPLAY is not set). Run it on a desktop, or under xvfb-run.\n");
        return 1;
    }
    EMU_SetZoom(zoom);
    if (telemetry_panel) EMU_OpenTelemetryPanelAtStart();
    // Must come before the radio log starts: start_radio_log asks RADIOLOG_Now for the starting
    // time, which should come from the same clock as the packets that follow.
    if (real_timing) {
        if (!RADIOTIMER_Enable()) {
            fprintf(stderr, "%s: the microsecond timer could not be created\n", argv[0]);
            return 1;
        }
        RADIOLOG_SetMicroClock(radio_log_clock);
    }
    if (radio_log && (!*radio_log || !start_radio_log(argv[0], radio_log))) {
        // Only the empty name needs a message here, because start_radio_log has printed its own.
        if (!*radio_log) fprintf(stderr, "%s: " RADIO_LOG_OPTION " needs a file name\n", argv[0]);
        return 2;
    }
    // The folder is set without a problem first. check_file_system then sets it again with a text
    // only if something is missing.
    EMU_SetFileSystem(fs_root, NULL);
    check_file_system(fs_root);
    start_script();
    // Sends out what is still buffered on standard output before the firmware takes over.
    fflush(stdout);
    firmware_main();
}
