// The buzzer as a PortAudio stream: one period of a sine wave repeated for each note. Any
// failure disables sound for the rest of the run; the emulator goes on silently.

#include "common.h"

#include <math.h>
#include <portaudio.h>
#include <string.h>

#define SAMPLE_RATE       44100
#define FRAMES_PER_BUFFER 64
#define SINE_SAMPLES      250

struct paTestData {
    PaStreamParameters outputParameters;
    PaStream *stream;
    float sine[SINE_SAMPLES];
    volatile int table_size;
    int phase;
    volatile u32 duration;
    int enable;
};

static struct paTestData paData;

static void disable_sound(const char *message) {
    tfp_printf("%s", message);
    paData.enable = 0;
    Pa_Terminate();
}

void SOUND_Init(void) {
    memset(&paData, 0, sizeof(paData));
    if (Pa_Initialize() != paNoError) {
        disable_sound("Sound initialization failed.  Disabling sound\n");
        return;
    }
    PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice) {
        disable_sound("Error: No default output device.\n");
        return;
    }
    paData.outputParameters.device = device;
    paData.outputParameters.channelCount = 2;
    paData.outputParameters.sampleFormat = paFloat32;
    paData.outputParameters.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowOutputLatency;
    paData.outputParameters.hostApiSpecificStreamInfo = NULL;
    paData.enable = 1;
}

void SOUND_SetFrequency(unsigned freq, unsigned volume) {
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
    u16 (*next_note_cb)(void) = (u16(*)(void))user;
    float *out = (float *)output;
    int result = paContinue;
    for (unsigned long i = 0; i < frames; i++) {
        float sample = result == paContinue ? paData.sine[paData.phase] : 0.0f;
        *out++ = sample;
        *out++ = sample;
        if (result != paContinue) continue;
        paData.phase++;
        if (--paData.duration == 0) {
            u16 next = next_note_cb ? next_note_cb() : 0;
            if (!next) result = paComplete;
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
    if (!paData.enable) return;
    close_stream();
    paData.duration = (u32)((u64)msec * SAMPLE_RATE / 1000);
    paData.phase = 0;
    if (paData.duration == 0) paData.duration = 1;
    PaError err = Pa_OpenStream(&paData.stream, NULL, &paData.outputParameters, SAMPLE_RATE,
                                FRAMES_PER_BUFFER, paClipOff, paCallback, (void *)next_note_cb);
    if (err == paNoError) err = Pa_StartStream(paData.stream);
    if (err != paNoError) {
        paData.stream = NULL;
        disable_sound("Sound Failed.  Disabling\n");
    }
}

void SOUND_StartWithoutVibrating(unsigned msec, u16 (*next_note_cb)(void)) {
    SOUND_Start(msec, next_note_cb);
}

void SOUND_Stop(void) {
    if (paData.stream) Pa_StopStream(paData.stream);
}
