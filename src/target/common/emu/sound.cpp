// The buzzer as a PortAudio stream: one period of a sine wave repeated for each note. Any
// failure disables sound for the rest of the run with one console line; the emulator goes on
// silently. The sound library and the drivers below it report every device they probe on the
// error output, so that output is closed while they work.

#include "target/common/emu/sound.h"
#include "common.h"

#include <math.h>
#include <portaudio.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#define SAMPLE_RATE       44100
#define FRAMES_PER_BUFFER 64
#define SINE_SAMPLES      250

// Shared between the firmware side, which sets the note up, and paCallback, which plays it from
// PortAudio's own thread while a stream runs.
struct paTestData {
    PaStreamParameters outputParameters;
    PaStream *stream;
    float sine[SINE_SAMPLES];
    // Entries of sine in use, 1 to SINE_SAMPLES; the callback wraps phase here.
    volatile int table_size;
    int phase;
    // Frames left in the current note, not milliseconds: 100 ms is 4410.
    volatile u32 duration;
    int enable;
};

static struct paTestData paData;
static int print_sounds;
static unsigned last_freq;

void SOUND_PrintStarts(int on) {
    print_sounds = on;
}

// Sounds also start from the tick, so the line is put together by hand and written in one go.
static void print_start(unsigned msec) {
    // At most 35 characters are used: 7 for the prefix, then twice ten digits and a four-character
    // unit.
    char line[48] = "Sound: ";
    unsigned at = 7;
    unsigned values[2] = {last_freq, msec};
    const char *units[2] = {" Hz ", " ms\n"};
    for (int v = 0; v < 2; v++) {
        char digits[12];
        int n = 0;
        // Digits come out lowest first and are copied back in reverse; the do loop makes a zero
        // print as "0".
        do {
            digits[n++] = (char)('0' + values[v] % 10);
            values[v] /= 10;
        } while (values[v]);
        while (n)
            line[at++] = digits[--n];
        for (const char *u = units[v]; *u; u++)
            line[at++] = *u;
    }
    ssize_t written = write(STDOUT_FILENO, line, at);
    (void)written;
}
static int saved_stderr = -1;

// Pairs with quiet_end and must not nest, since there is one saved descriptor. That is why callers
// end the quiet stretch before calling disable_sound, which opens its own.
static void quiet_begin(void) {
    fflush(stderr);
    saved_stderr = dup(STDERR_FILENO);
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) {
        dup2(null_fd, STDERR_FILENO);
        close(null_fd);
    }
}

static void quiet_end(void) {
    if (saved_stderr < 0) return;
    // Flushed while the descriptor still points at /dev/null, so text left in the buffer is
    // dropped too.
    fflush(stderr);
    dup2(saved_stderr, STDERR_FILENO);
    close(saved_stderr);
    saved_stderr = -1;
}

static void disable_sound(const char *why) {
    tfp_printf("Sound is off: %s\n", why);
    paData.enable = 0;
    quiet_begin();
    Pa_Terminate();
    quiet_end();
}

static int paCallback(const void *input, void *output, unsigned long frames,
                      const PaStreamCallbackTimeInfo *time_info, PaStreamCallbackFlags flags,
                      void *user);

// Opening and closing a stream at start finds a device that is listed but cannot play.
static PaError try_stream(void) {
    PaStream *stream = NULL;
    PaError err = Pa_OpenStream(&stream, NULL, &paData.outputParameters, SAMPLE_RATE,
                                FRAMES_PER_BUFFER, paClipOff, paCallback, NULL);
    if (err == paNoError) Pa_CloseStream(stream);
    return err;
}

void SOUND_Init(void) {
    memset(&paData, 0, sizeof(paData));
    quiet_begin();
    PaError err = Pa_Initialize();
    PaDeviceIndex device = err == paNoError ? Pa_GetDefaultOutputDevice() : paNoDevice;
    const PaDeviceInfo *info = device != paNoDevice ? Pa_GetDeviceInfo(device) : NULL;
    if (info) {
        paData.outputParameters.device = device;
        paData.outputParameters.channelCount = 2;
        paData.outputParameters.sampleFormat = paFloat32;
        paData.outputParameters.suggestedLatency = info->defaultLowOutputLatency;
        paData.outputParameters.hostApiSpecificStreamInfo = NULL;
        err = try_stream();
    }
    quiet_end();
    // err and info together tell the failures apart: an error without info comes from
    // Pa_Initialize, no error without info means no usable device, and an error with info comes
    // from try_stream.
    if (err != paNoError && !info) {
        disable_sound("the sound library could not start");
        return;
    }
    if (!info) {
        disable_sound("no sound output device");
        return;
    }
    if (err != paNoError) {
        disable_sound("the sound output device cannot play");
        return;
    }
    paData.enable = 1;
}

// Fills the table with one whole period, so pitch is set by its length: 1000 Hz gives 44100 / 1000
// = 44 samples, which plays at about 1002 Hz. Volume is a percentage. Frequency 0 is a rest: a
// table of zeros that still lasts the note's full time.
void SOUND_SetFrequency(unsigned freq, unsigned volume) {
    last_freq = freq;
    int size = SINE_SAMPLES;
    if (freq == 0)
        volume = 0;
    else
        size = (int)(SAMPLE_RATE / freq);
    if (size > SINE_SAMPLES) size = SINE_SAMPLES; // below 177 Hz: never asked for
    if (size < 1) size = 1;
    for (int i = 0; i < size; i++)
        paData.sine[i] = (float)(sin(2.0 * M_PI * i / size) * volume / 100.0);
    paData.table_size = size;
}

static int paCallback(const void *input, void *output, unsigned long frames,
                      const PaStreamCallbackTimeInfo *time_info, PaStreamCallbackFlags flags,
                      void *user) {
    (void)input;
    (void)time_info;
    (void)flags;
    // The stream's user pointer carries the note function itself; it runs on the audio thread, and
    // returning 0 ends the tune.
    u16 (*next_note_cb)(void) = (u16(*)(void))user;
    float *out = (float *)output;
    int result = paContinue;
    for (unsigned long i = 0; i < frames; i++) {
        float sample = result == paContinue ? paData.sine[paData.phase] : 0.0f;
        *out++ = sample;
        *out++ = sample;
        // After the last note the rest of the buffer is still filled, with silence, and the
        // counters stay untouched.
        if (result != paContinue) continue;
        paData.phase++;
        if (--paData.duration == 0) {
            u16 next = next_note_cb ? next_note_cb() : 0;
            if (!next) result = paComplete;
            // Fits in 32 bits even for the longest note, 65535 ms.
            paData.duration = (u32)next * SAMPLE_RATE / 1000;
            paData.phase = 0;
        }
        if (paData.phase >= paData.table_size) paData.phase -= paData.table_size;
    }
    return result;
}

static void close_stream(void) {
    if (!paData.stream) return;
    Pa_StopStream(paData.stream);
    Pa_CloseStream(paData.stream);
    paData.stream = NULL;
}

void SOUND_Start(unsigned msec, u16 (*next_note_cb)(void)) {
    // Comes before the enable check, so starts are printed even when sound is off.
    if (print_sounds) print_start(msec);
    if (!paData.enable) return;
    close_stream();
    // Widened because the product passes 32 bits from 97392 ms on.
    paData.duration = (u32)((u64)msec * SAMPLE_RATE / 1000);
    paData.phase = 0;
    // The callback decrements before it tests, so a zero would wrap round and play for about 27
    // hours.
    if (paData.duration == 0) paData.duration = 1;
    quiet_begin();
    PaError err = Pa_OpenStream(&paData.stream, NULL, &paData.outputParameters, SAMPLE_RATE,
                                FRAMES_PER_BUFFER, paClipOff, paCallback, (void *)next_note_cb);
    if (err == paNoError) err = Pa_StartStream(paData.stream);
    quiet_end();
    if (err != paNoError) {
        // Pa_Terminate closes streams still open, so the pointer must not be used again.
        paData.stream = NULL;
        disable_sound("the sound output stopped working");
    }
}

void SOUND_StartWithoutVibrating(unsigned msec, u16 (*next_note_cb)(void)) {
    SOUND_Start(msec, next_note_cb);
}

// The stream stays open here; the next SOUND_Start closes it.
void SOUND_Stop(void) {
    if (paData.stream) Pa_StopStream(paData.stream);
}
