// The mixer pass runs in the tick and must never allocate: every allocation the firmware makes
// is counted here (the link step routes the allocator calls of our code through these wrappers).

#include "sim_fixture.h"
#include "inputs.h"
#include "mixer.h"

#include <stdlib.h>

static volatile int counting;
static volatile unsigned allocations;

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t n, size_t size);
void *__real_realloc(void *p, size_t size);

void *__wrap_malloc(size_t size) {
    if (counting) allocations = allocations + 1;
    return __real_malloc(size);
}
void *__wrap_calloc(size_t n, size_t size) {
    if (counting) allocations = allocations + 1;
    return __real_calloc(n, size);
}
void *__wrap_realloc(void *p, size_t size) {
    if (counting) allocations = allocations + 1;
    return __real_realloc(p, size);
}
void *__real__Znwm(size_t size);
void *__wrap__Znwm(size_t size) {
    if (counting) allocations = allocations + 1;
    return __real__Znwm(size);
}
}

namespace {

class MixerAllocation : public SimTest {};

TEST_F(MixerAllocation, ManyPassesAllocateNothing) {
    Transmitter.mode = MODE_2;
    for (auto &t : Model.templates)
        t = MIXERTEMPLATE_COMPLEX;
    for (auto &limit : Model.limits) {
        MIXER_SetDefaultLimit(&limit);
        limit.speed = 10;
    }
    struct Mixer mixers[4] = {};
    for (int i = 0; i < 4; i++) {
        mixers[i].src = (u8)(INP_AILERON + i);
        mixers[i].dest = 0;
        mixers[i].scalar = 100;
        mixers[i].flags = MUX_ADD | MIXER_APPLY_TRIM;
        mixers[i].curve.type = (enum CurveType)(CURVE_5POINT | CURVE_SMOOTH);
    }
    ASSERT_EQ(MIXER_SetMixers(mixers, 4), 1);
    Model.swash_type = SWASH_TYPE_120;
    for (int i = 0; i < 3; i++)
        Model.templates[i + 1] = MIXERTEMPLATE_CYC1 + i;
    MIXER_Init();

    // The allocator must demonstrably be watched: a firmware-side allocation is counted.
    counting = 1;
    void *volatile probe = malloc(16);
    free(probe);
    counting = 0;
    ASSERT_EQ(allocations, 1u);

    allocations = 0;
    counting = 1;
    for (int pass = 0; pass < 2000; pass++) {
        if (pass % 100 == 0) sim::SetInput(INP_AILERON, pass * 5 - 5000);
        MIXER_CalcChannels();
    }
    counting = 0;
    EXPECT_EQ(allocations, 0u);
}

} // namespace
