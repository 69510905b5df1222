#ifndef TESTS_MIXER_MODELS_H
#define TESTS_MIXER_MODELS_H

// Two full models for measuring and guarding the mixer pass, shared by the mixer benchmark and
// the pass-for-pass identity test.
//   Bench model: 88 mixers over every curve type and mux kind, 12 limits with speed, swash on.
//   Worst case:  88 mixers all on 13-point smoothed curves, with switches, trims, swash and
//                limits with speed.

#include "inputs.h"
#include "mixer.h"
#include "config/model.h"

#include <stdlib.h>
#include <string.h>

namespace mixer_models {

inline void common_setup(void) {
    memset(&Model, 0, sizeof(Model));
    Transmitter.mode = MODE_2;
    Model.swash_type = SWASH_TYPE_120;
    Model.swashmix[0] = Model.swashmix[1] = Model.swashmix[2] = 60;
    for (int ch = 0; ch < NUM_CHANNELS; ch++)
        Model.templates[ch] = MIXERTEMPLATE_COMPLEX;
    for (int ch = 0; ch < 3; ch++)
        Model.templates[ch] = MIXERTEMPLATE_CYC1 + ch;
    for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++) {
        MIXER_SetDefaultLimit(&Model.limits[ch]);
        Model.limits[ch].speed = (u8)(10 + ch);
        Model.limits[ch].subtrim = (s16)(ch * 3);
        Model.limits[ch].servoscale_neg = 80;
        Model.limits[ch].flags = ch % 2 ? CH_REVERSE : 0;
    }
    for (int t = 0; t < 4; t++) {
        Model.trims[t].src = (u8)(INP_AILERON + t);
        Model.trims[t].step = 5;
        Model.trims[t].value[0] = (s8)(t * 3);
    }
}

// Mixer n of k on a destination; fill decides everything else.
typedef void (*fill_fn)(struct Mixer &m, int n, int k);

inline void place_mixers(fill_fn fill) {
    // Destinations 3..21 (not the three cyclic outputs), 88 mixers in all.
    static struct Mixer group[NUM_MIXERS];
    int placed = 0;
    for (int dest = 3; dest < NUM_CHANNELS && placed < NUM_MIXERS; dest++) {
        int count = dest < 15 ? 5 : 4;
        if (placed + count > NUM_MIXERS) count = NUM_MIXERS - placed;
        for (int k = 0; k < count; k++) {
            struct Mixer &m = group[k];
            memset(&m, 0, sizeof(m));
            m.dest = (u8)dest;
            fill(m, placed + k, k);
        }
        if (!MIXER_SetMixers(group, count)) abort();
        placed += count;
    }
    int used = 0;
    while (used < NUM_MIXERS && Model.mixers[used].src)
        used++;
    if (used != NUM_MIXERS) abort();
    MIXER_Init();
}

inline void bench_fill(struct Mixer &m, int n, int k) {
    m.src = (u8)(1 + n % 30);
    m.sw = n % 7 == 0 ? (u8)INP_GEAR0 : 0;
    m.scalar = (s8)(50 + n % 50);
    m.offset = (s8)(n % 5);
    m.flags = (u8)((k == 0 ? MUX_REPLACE : 1 + n % (MUX_LAST - 1)) | MIXER_APPLY_TRIM);
    m.curve.type = (enum CurveType)((n % (CURVE_MAX + 1)) | (n % 3 == 0 ? CURVE_SMOOTH : 0));
    for (int p = 0; p < MAX_POINTS; p++)
        m.curve.points[p] = (s8)(p * 15 - 90);
}

inline void worst_fill(struct Mixer &m, int n, int k) {
    m.src = (u8)(1 + n % 30);
    // Switches that the benchmark's fixed inputs hold on, so that every mixer works.
    m.sw = (u8)(n % 2 ? INP_GEAR0 + n % 5 : (INP_RUD_DR0 + n % 3) | INPUT_SOURCE_INVERT);
    m.scalar = (s8)(n % 2 ? 60 + n % 60 : -(40 + n % 80));
    m.offset = (s8)(n % 9 - 4);
    m.flags = (u8)((k == 0 ? MUX_REPLACE : 1 + n % (MUX_LAST - 1)) | MIXER_APPLY_TRIM);
    m.curve.type = (enum CurveType)(CURVE_13POINT | CURVE_SMOOTH);
    // Points with rises, falls and flat runs, different for every mixer, so that every tangent
    // rule (flat extreme, three-times limit, plain mean) is met.
    for (int p = 0; p < MAX_POINTS; p++)
        m.curve.points[p] = (s8)(((p * (17 + n % 23) + n * 7) % 201) - 100);
}

inline void build_bench_model(void) {
    common_setup();
    place_mixers(bench_fill);
}

inline void build_worst_model(void) {
    common_setup();
    for (int t = 0; t < NUM_TRIMS; t++) {
        Model.trims[t].src = (u8)(INP_AILERON + t % 4);
        Model.trims[t].step = (u8)(1 + t);
        Model.trims[t].value[0] = (s8)(t * 5 - 20);
    }
    place_mixers(worst_fill);
}

} // namespace mixer_models

#endif
