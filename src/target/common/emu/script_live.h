#ifndef EMU_SCRIPT_LIVE_H
#define EMU_SCRIPT_LIVE_H

// Script commands for a running emulator, read from standard input or a named pipe as they
// come and applied between main-loop passes in real time. Each command answers one line on
// standard output, "@ " and the answer ("@ ok", "@ Ch3=-100.00%", "@ FAIL line 4: ..."), so a
// program driving the emulator can tell its answers from the firmware's console.
//
//   LIVE_OpenPipe   open (making it if needed) the named pipe commands come through
//   LIVE_Start      read commands from fd from now on; files go to out_dir
//   LIVE_Poll       read what has come, queue it, run what is due (the hosts' idle hook)

#include <stdio.h>

// The pipe's descriptor, or -1 with the reason in why.
int LIVE_OpenPipe(const char *path, char *why, size_t why_len);
void LIVE_Start(int fd, FILE *answers, const char *out_dir);
void LIVE_Poll(void);

#endif
