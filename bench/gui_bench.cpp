// Cost of drawing a busy page with the shipped theme, pictures and fonts: twenty objects of
// every kind (icon, title, buttons, value selectors, bars, trims, a curve graph, labels in
// several box styles, a rectangle and a model picture).
//   gui_bench DIR                      Google Benchmark timing; DIR holds filesystem/zarn8
//                                      with the generated pictures and fonts (a build dir)
//   gui_bench DIR --passes full|one N  runs N full redraws, or N refreshes with one dirty
//                                      object, and exits; run under callgrind with N and 0
//                                      and take the difference per pass
//   gui_bench DIR --passes editor|preview N
//                                      the mixer editor on a complex template of ten smoothed
//                                      13-point mixers: N times built and drawn, or N preview
//                                      refreshes (the page's 100 ms event and the screen
//                                      refresh) with the elevator stick moved each time

#include "config/display.h"
#include "config/model.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/320x240x16/pages.h"
#include "gui/bargraph.h"
#include "gui/button.h"
#include "gui/image.h"
#include "gui/label.h"
#include "gui/rect.h"
#include "gui/textsel.h"
#include "gui/xygraph.h"
#include "screen/320x240x16/lcd_string.h"
#include "target/sim/sim.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

struct Page {
    guiButton_t exit_icon;
    guiLabel_t title;
    guiButton_t buttons[4];
    guiTextSelect_t selects[3];
    guiBarGraph_t bars[4];
    guiXYGraph_t curve;
    guiLabel_t labels[4];
    guiRect_t rect;
    guiImage_t picture;
};

Page page;
s32 bar_values[4] = {-6000, 2500, 7000, -300};
int select_values[3] = {10, 55, 99};
char select_texts[3][8];

const struct ImageMap exit_map = {"media/exit.bmp", 32, 31, 0, 0};

const char *button_text(guiObject_t *, const void *data) {
    return (const char *)data;
}

const char *select_text(guiObject_t *, int dir, void *data) {
    int i = (int)(intptr_t)data;
    select_values[i] = GUI_TextSelectHelper(select_values[i], 0, 100, (s8)dir, 1, 10, NULL);
    snprintf(select_texts[i], sizeof(select_texts[i]), "%d%%", select_values[i]);
    return select_texts[i];
}

s32 bar_value(void *data) {
    return bar_values[(intptr_t)data];
}

s32 expo(s32 x, void *) {
    return x * x * x / 10000;
}

u8 points(s16 *x, s16 *y, u8 pos, void *) {
    if (pos > 8) return 0;
    *x = (s16)(pos * 25 - 100);
    *y = (s16)expo(*x, NULL);
    return 1;
}

void build_page(void) {
    GUI_RemoveAllObjects();
    GUI_CreateIcon(&page.exit_icon, 0, 0, &exit_map, NULL, NULL);
    GUI_CreateLabelBox(&page.title, 40, 10, 0, 0, &Display.font[FONT_TITLE], NULL, NULL,
                       "Benchmark page");
    const char *names[4] = {"Mixer", "Limits", "Timers", "Trims"};
    for (int i = 0; i < 4; i++)
        GUI_CreateButton(&page.buttons[i], 0, (u16)(40 + 20 * i), BUTTON_64x16, button_text, 0,
                         NULL, names[i]);
    for (int i = 0; i < 3; i++)
        GUI_CreateTextSelect(&page.selects[i], 70, (u16)(40 + 20 * i), TEXTSELECT_96, NULL,
                             select_text, (void *)(intptr_t)i);
    GUI_CreateBarGraph(&page.bars[0], 175, 40, 10, 80, -10000, 10000, BAR_VERTICAL, bar_value,
                       (void *)0);
    GUI_CreateBarGraph(&page.bars[1], 70, 104, 96, 12, -10000, 10000, BAR_HORIZONTAL, bar_value,
                       (void *)1);
    GUI_CreateBarGraph(&page.bars[2], 0, 222, 140, 12, -10000, 10000, TRIM_HORIZONTAL, bar_value,
                       (void *)2);
    GUI_CreateBarGraph(&page.bars[3], 192, 40, 12, 80, -10000, 10000, TRIM_VERTICAL, bar_value,
                       (void *)3);
    GUI_CreateXYGraph(&page.curve, 212, 36, 100, 100, -100, -100, 100, 100, 25, 25, expo, points,
                      NULL, NULL);
    GUI_CreateLabelBox(&page.labels[0], 0, 124, 100, 30, &Display.font[FONT_BIGBOX], NULL, NULL,
                       "12:34");
    GUI_CreateLabelBox(&page.labels[1], 105, 124, 100, 30, &Display.font[FONT_NORMALBOX], NULL,
                       NULL, "4.2V");
    struct LabelDesc list = Display.font[FONT_DEFAULT];
    list.style = LABEL_LISTBOX;
    GUI_CreateLabelBox(&page.labels[2], 0, 160, 150, 20, &list, NULL, NULL, "Model 1");
    struct LabelDesc centre = Display.font[FONT_SMALL];
    centre.style = LABEL_CENTER;
    GUI_CreateLabelBox(&page.labels[3], 0, 185, 200, 30, &centre, NULL, NULL,
                       "Throttle hold\nis on");
    struct LabelDesc outline = Display.font[FONT_DEFAULT];
    outline.style = LABEL_TRANSPARENT;
    outline.outline_color = 0xFFFF;
    GUI_CreateRect(&page.rect, 152, 158, 56, 24, &outline);
    GUI_CreateImage(&page.picture, 216, 140, 96, 96, "modelico/heli.bmp");
    GUI_SetSelected(&page.buttons[1].header);
}

void setup(const char *dir) {
    sim::Reset();
    if (chdir(dir) != 0 || !FS_Mount(NULL, NULL)) {
        fprintf(stderr, "no file system under %s\n", dir);
        exit(1);
    }
    CONFIG_ReadDisplay();
    LCD_SetFont(Display.font[FONT_DEFAULT].font);
    build_page();
    GUI_RefreshScreen();
    if (sim::Console().find("DEBUG") != std::string::npos ||
        sim::Console().find("Couldn't") != std::string::npos) {
        fprintf(stderr, "%s", sim::Console().c_str());
        exit(1);
    }
}

void full_redraw(void) {
    GUI_RedrawAllObjects();
    GUI_RefreshScreen();
}

// The commonest refresh of a live page: one bar whose value moved.
void one_dirty(int step) {
    bar_values[1] = (step % 200) * 100 - 10000;
    _GUI_Redraw(&page.bars[1].header);
    GUI_RefreshScreen();
}

void BM_FullRedraw(benchmark::State &state) {
    for (auto _ : state)
        full_redraw();
}
BENCHMARK(BM_FullRedraw);

void BM_RefreshOneDirtyBar(benchmark::State &state) {
    int step = 0;
    for (auto _ : state)
        one_dirty(step++);
}
BENCHMARK(BM_RefreshOneDirtyBar);

void BM_RefreshOneDirtySelector(benchmark::State &state) {
    for (auto _ : state) {
        _GUI_Redraw(&page.selects[0].header);
        GUI_RefreshScreen();
    }
}
BENCHMARK(BM_RefreshOneDirtySelector);

void BM_RefreshNothingDirty(benchmark::State &state) {
    for (auto _ : state)
        GUI_RefreshScreen();
}
BENCHMARK(BM_RefreshNothingDirty);

// The mixer editor on a heavy complex template: ten mixers of channel 1, each a smoothed
// 13-point curve of a stick. Its page is built over the page manager as the firmware has it.
void open_mixer_editor(void) {
    memset(&Model, 0, sizeof(Model));
    Model.type = MODELTYPE_PLANE;
    Model.num_channels = 8;
    Model.mixer_mode = MIXER_ADVANCED;
    MIXER_SetTemplate(0, MIXERTEMPLATE_COMPLEX);
    struct Mixer mixers[10];
    for (int i = 0; i < 10; i++) {
        MIXER_InitMixer(&mixers[i], 0);
        mixers[i].src = (u8)(1 + i % 4);
        mixers[i].flags = i ? MUX_ADD : MUX_REPLACE;
        mixers[i].curve.type = (enum CurveType)(CURVE_13POINT | CURVE_SMOOTH);
        for (int p = 0; p < 13; p++)
            mixers[i].curve.points[p] = (s8)((p - 6) * (p - 6) * (i + 1) % 100);
    }
    MIXER_SetMixers(mixers, 10);
    for (int i = 0; i < NUM_OUT_CHANNELS; i++)
        MIXER_SetDefaultLimit(&Model.limits[i]);
    MIXER_Init();
    static bool pages_started;
    if (!pages_started) PAGE_Init(); // once: it registers the page manager's button handler
    pages_started = true;
    MIXPAGE_EditMixers(0);
    GUI_RefreshScreen();
}

void editor_pass(void) {
    PAGE_ChangeByID(PAGEID_MIXTEMPL, 0);
    GUI_RefreshScreen();
}

void preview_pass(int step) {
    sim::SetInput(INP_ELEVATOR, (step & 1) ? 6000 : -6000);
    MIXER_CalcChannels();
    PAGE_Event();
    GUI_RefreshScreen();
}

void BM_MixerEditorOpen(benchmark::State &state) {
    open_mixer_editor();
    for (auto _ : state)
        editor_pass();
}
BENCHMARK(BM_MixerEditorOpen);

void BM_MixerEditorPreview(benchmark::State &state) {
    open_mixer_editor();
    int step = 0;
    for (auto _ : state)
        preview_pass(step++);
}
BENCHMARK(BM_MixerEditorPreview);

// The anchor: copying one frame of the screen's 16-bit pixels, the least a redraw can cost.
void BM_MemcpyFrame(benchmark::State &state) {
    static u16 from[LCD_WIDTH * LCD_HEIGHT], to[LCD_WIDTH * LCD_HEIGHT];
    for (auto _ : state) {
        memcpy(to, from, sizeof(to));
        benchmark::DoNotOptimize(to[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFrame);

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s DIR [--passes full|one N] [benchmark options]\n", argv[0]);
        return 2;
    }
    setup(argv[1]);
    if (argc == 5 && strcmp(argv[2], "--passes") == 0 &&
        (strcmp(argv[3], "editor") == 0 || strcmp(argv[3], "preview") == 0)) {
        open_mixer_editor();
        long passes = atol(argv[4]);
        bool editor = strcmp(argv[3], "editor") == 0;
        for (long i = 0; i < passes; i++) {
            if (editor)
                editor_pass();
            else
                preview_pass((int)i);
        }
        return 0;
    }
    if (argc == 5 && strcmp(argv[2], "--passes") == 0) {
        long passes = atol(argv[4]);
        bool full = strcmp(argv[3], "full") == 0;
        for (long i = 0; i < passes; i++) {
            if (full)
                full_redraw();
            else
                one_dirty((int)i);
        }
        return 0;
    }
    u32 before = sim::PixelsDrawn();
    full_redraw();
    u32 full = sim::PixelsDrawn() - before;
    one_dirty(0);
    printf("pixels: %u per full redraw, %u per refresh of one bar\n", full,
           sim::PixelsDrawn() - before - full);
    // The mixer editor: a preview refresh with an input moved, and one with none moved.
    open_mixer_editor();
    preview_pass(1);
    u32 at = sim::PixelsDrawn();
    preview_pass(0);
    u32 moved = sim::PixelsDrawn() - at;
    at = sim::PixelsDrawn();
    PAGE_Event();
    GUI_RefreshScreen();
    printf("mixer editor: %u pixels per preview refresh, %u when no input moved\n", moved,
           sim::PixelsDrawn() - at);
    build_page(); // the busy page again, for the benchmarks that draw it
    GUI_RefreshScreen();
    argv[1] = argv[0];
    argc--;
    argv++;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
