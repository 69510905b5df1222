/*
 * Edits the mixers of one channel on working copies in mp->mixer, which reach the model only
 * through OK. MIXPAGE_EditMixers loads the copies and pushes the page, and MIXPAGE_ChangeTemplate
 * builds the widgets that suit the template. A selector callback changes one field and, through
 * value_changed, has sync_mixers enforce the template's rules, then updates the widgets and
 * redraws the graphs. cur_mixer must point into mp->mixer throughout, as selectors, graphs and the
 * trim button work through it. The page event redraws the previews when inputs move and opens the
 * curve editor after a touch on a graph.
 */
#include "pages/320x240x16/advanced/mixer_setup.h"
#include "pages/320x240x16/advanced/mixer_page.h"
#include "pages/320x240x16/pages.h"
#include "pages/320x240x16/reorder_list.h"
#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "curves.h"
#include "inputs.h"
#include "target.h"

#include <stdint.h>
#include <string.h>

#define COL1        10
#define COL2        56
#define COL3        176
#define COL_SCALEHI 36
#define COL_EXP2    112
#define COL_EXP3    216

#define CUR_MIXER           -1 // selector data: the mixer shown, not a fixed one
#define PERCENT_MIN         -125
#define PERCENT_MAX         125
#define LONG_STEP           5
// A value of 100 is one percent. The vertical range goes to 125 percent, matching the range of
// scale and offset.
#define GRAPH_MIN_X         -10000
#define GRAPH_MAX_X         10000
#define GRAPH_MIN_Y         -12500
#define GRAPH_MAX_Y         12500
#define GRAPH_GRID_Y        2500
#define INPUT_MOVED         100 // an input that moved less than this does not redraw the previews
// The cyclic templates come after the complex one, so this limit keeps them out of the selector
// for planes.
#define TEMPLATE_LAST_PLANE MIXERTEMPLATE_COMPLEX
#define TEMPLATE_LAST_HELI  MIXERTEMPLATE_CYC3

// Static prototypes
static int is_cyclic(enum TemplateType t);
static struct Mixer *mixer_of(void *data);
static int rate_exists(int rate);
static int link_bit(int rate);
static void sync_mixers(void);
static int handed_mixers(struct Mixer *out);
static void build_simple(void);
static void build_expo(void);
static void build_complex(void);
static guiObject_t *label(int idx, u16 x, u16 y, u16 w, u16 h, const char *text);
static guiObject_t *graph(int idx, u16 x, u16 y, u16 w, u16 h, struct Mixer *m);
static void update_widgets(void);
static void show_expo_rates(void);
static int curve_editable(struct Mixer *m, int rate);
static void open_curve_editor(struct Mixer *m, int rate);
static const char *chan_cb(guiObject_t *obj, const void *data);
static const char *template_cb(guiObject_t *obj, int dir, void *data);
static const char *source_cb(guiObject_t *obj, int dir, void *data);
static const char *source_input_cb(guiObject_t *obj, int src, int value, void *data);
static void source_press_cb(guiObject_t *obj, void *data);
static const char *switch_cb(guiObject_t *obj, int dir, void *data);
static const char *switch_input_cb(guiObject_t *obj, int src, int value, void *data);
static void switch_press_cb(guiObject_t *obj, void *data);
static const char *curve_cb(guiObject_t *obj, int dir, void *data);
static void curve_press_cb(guiObject_t *obj, void *data);
static const char *scale_cb(guiObject_t *obj, int dir, void *data);
static const char *offset_cb(guiObject_t *obj, int dir, void *data);
static const char *mux_cb(guiObject_t *obj, int dir, void *data);
static const char *count_cb(guiObject_t *obj, int dir, void *data);
static const char *number_cb(guiObject_t *obj, int dir, void *data);
static void number_press_cb(guiObject_t *obj, void *data);
static const char *reorder_name_cb(u8 item);
static void reorder_return_cb(u8 *list);
static const char *rate_text_cb(guiObject_t *obj, const void *data);
static void rate_press_cb(guiObject_t *obj, const void *data);
static const char *trim_text_cb(guiObject_t *obj, const void *data);
static void trim_press_cb(guiObject_t *obj, const void *data);
static const char *tr_cb(guiObject_t *obj, const void *data);
static s32 eval_mixer(struct Mixer *m, s32 x);
static s32 graph_cb(s32 xval, void *data);
static u8 point_cb(s16 *x, s16 *y, u8 pos, void *data);
static u8 graph_touch_cb(s16 x, s16 y, void *data);
static s32 bar_cb(void *data);
static void ok_cb(guiObject_t *obj, const void *data);
static void cancel_cb(guiObject_t *obj, const void *data);

// "None" inverted is still none: the inversion bit goes with it.
static u8 no_bare_invert(int src) {
    return (src & 0x7F) ? (u8)src : 0;
}

static struct mixer_page *const mp = &pagemem.u.mixer_page;
static struct mixtemplate_obj *const gui = &gui_objs.u.mixtemplate;
static char text[40];
static guiObject_t *first_template_obj;
// A touched graph opens the curve editor once the pen is lifted, so that the held touch does
// not go on to edit the curve on the next page.
static struct Mixer *pending_curve;
static int pending_rate;

// Indexed by the mux number held in the low four bits of a mixer's flags, so the order must match
// the MUX_ values.
static const char *const mux_names[MUX_LAST] = {"replace", "mult", "add", "max", "min", "delay"};

// Must run before the template page is shown: it sets the channel, the template, the working
// copies and cur_mixer, which the page's init takes as they are.
void MIXPAGE_EditMixers(unsigned ch) {
    if (ch >= NUM_CHANNELS) return;
    mp->cur_template = MIXER_GetTemplate((int)ch);
    mp->limit = MIXER_GetLimit((int)ch);
    mp->channel = (u8)ch;
    mp->num_mixers = 1;
    memset(mp->mixer, 0, sizeof(mp->mixer));
    for (int i = 0; i < MIXPAGE_MAX_MIXERS; i++) {
        MIXER_InitMixer(&mp->mixer[i], ch);
        // Slots past the loaded mixers keep their defaults but no source, which is what marks them
        // as unused.
        mp->mixer[i].src = 0;
    }
    if (mp->cur_template != MIXERTEMPLATE_NONE)
        mp->num_mixers = (u8)MIXER_GetMixers((int)ch, mp->mixer, MIXPAGE_MAX_MIXERS);
    // The complex template needs at least one mixer to show, so a channel with none still counts
    // 1.
    mp->num_complex_mixers = mp->num_mixers ? mp->num_mixers : 1;
    // A rate counts as linked unless its whole curve differs from the base, byte for byte. A rate
    // that does not exist yet stays linked, so it starts out with the base curve.
    mp->link_curves = LINK_MID | LINK_LOW;
    if (mp->cur_template == MIXERTEMPLATE_EXPO_DR && mp->num_mixers > 1) {
        if (memcmp(&mp->mixer[1].curve, &mp->mixer[0].curve, sizeof(struct Curve)))
            mp->link_curves &= (u8)~LINK_MID;
        if (mp->num_mixers > 2 &&
            memcmp(&mp->mixer[2].curve, &mp->mixer[0].curve, sizeof(struct Curve)))
            mp->link_curves &= (u8)~LINK_LOW;
    }
    mp->cur_mixer = &mp->mixer[0];
    pending_curve = NULL;
    PAGE_PushByID(PAGEID_MIXTEMPL, 0);
}

// Loads nothing from the model: a reload here would throw away the changes made so far to the
// working copies.
void PAGE_MixTemplateInit(int page) {
    (void)page;
    pending_curve = NULL;
    MIXPAGE_ChangeTemplate(1);
}

void PAGE_MixTemplateEvent(void) {
    // Waits for the pen to leave the screen. The pending mixer is cleared before the editor opens,
    // so one touch opens it once.
    if (pending_curve && !SPITouch_IRQ()) {
        struct Mixer *m = pending_curve;
        pending_curve = NULL;
        open_curve_editor(m, pending_rate);
        return;
    }
    // These templates show no graphs, so their inputs are not polled.
    if (mp->cur_template == MIXERTEMPLATE_NONE || is_cyclic(mp->cur_template)) return;
    if (MIXER_GetCachedInputs(mp->raw, INPUT_MOVED)) MIXPAGE_RedrawGraphs();
}

// Rebuilds the page for cur_template. With show_header the header is created anew as well; without
// it only the objects of the old template go, which template_cb needs because its own selector is
// part of the header.
void MIXPAGE_ChangeTemplate(int show_header) {
    struct Mixer *cur = mp->cur_mixer;
    // Only the complex template can show a mixer other than the first, and only one within its
    // count. Leaving it while mixer 3 is shown goes back to mixer 1.
    if (mp->cur_template != MIXERTEMPLATE_COMPLEX || cur < mp->mixer ||
        cur >= mp->mixer + mp->num_complex_mixers)
        mp->cur_mixer = &mp->mixer[0];
    // A plane has no cyclic templates in its selector, so one found here is shown as none.
    if (Model.type == MODELTYPE_PLANE && is_cyclic(mp->cur_template))
        mp->cur_template = MIXERTEMPLATE_NONE;
    sync_mixers();
    // Fetches the inputs before the graphs exist, so their first drawing already has present
    // values.
    MIXER_GetCachedInputs(mp->raw, 0);
    if (show_header) {
        PAGE_SetModal(0);
        PAGE_RemoveAllObjects();
        GUI_CreateLabelBox(&gui->chan, 4, 10, 0, 0, &Display.font[FONT_DEFAULT], chan_cb, NULL,
                           NULL);
        GUI_CreateTextSelect(&gui->tmpl, 56, 8, TEXTSELECT_96, NULL, template_cb, NULL);
        PAGE_CreateCancelButton(160, 4, cancel_cb);
        PAGE_CreateOkButton(264, 4, ok_cb);
    } else if (first_template_obj && OBJ_IS_USED(first_template_obj)) {
        GUI_RemoveHierObjects(first_template_obj);
    }
    // Has to be cleared before building, since label() records an object only while this is NULL.
    first_template_obj = NULL;
    switch (mp->cur_template) {
    case MIXERTEMPLATE_SIMPLE:
        build_simple();
        break;
    case MIXERTEMPLATE_EXPO_DR:
        build_expo();
        break;
    case MIXERTEMPLATE_COMPLEX:
        build_complex();
        break;
    default:
        break;
    }
    // Comes after the builders, because it hides and enables the widgets they have just made.
    update_widgets();
}

void MIXPAGE_RedrawGraphs(void) {
    for (int i = 0; i < NUM_RATES; i++) {
        // The templates create different sets: simple has one graph, expo and dual rate three, and
        // the complex one a graph and the bar.
        if (OBJ_IS_USED(&gui->graph[i].header)) _GUI_Redraw(&gui->graph[i].header);
    }
    if (OBJ_IS_USED(&gui->bar.header)) _GUI_Redraw(&gui->bar.header);
}

void MIXPAGE_ShowNoRoomWarning(int needed, int available) {
    tfp_snprintf(tempstring, sizeof(tempstring),
                 _tr("Need %d free mixers, but only %d\nare available.\nNothing was changed."),
                 needed, available);
    PAGE_ShowWarning("Mixer", tempstring);
}

static int is_cyclic(enum TemplateType t) {
    return t >= MIXERTEMPLATE_CYC1 && t <= MIXERTEMPLATE_CYC3;
}

// Turns a selector's data into a mixer. CUR_MIXER is looked up at each call, so such a selector
// follows the mixer shown; a fixed index such as 2 stays with its rate.
static struct Mixer *mixer_of(void *data) {
    int idx = (int)(intptr_t)data;
    return idx == CUR_MIXER || idx < 0 || idx >= MIXPAGE_MAX_MIXERS ? mp->cur_mixer
                                                                    : &mp->mixer[idx];
}

// Rate 1 (mid) and 2 (low) of expo and dual rate exist while they have a switch.
static int rate_exists(int rate) {
    // Comparing the whole byte is enough, because no_bare_invert never lets an inversion bit stand
    // without a switch.
    return rate == 0 || mp->mixer[rate].sw != 0;
}

static int link_bit(int rate) {
    return rate == 1 ? LINK_MID : LINK_LOW;
}

// Makes the working mixers obey the template and counts those in use. It may run as often as
// needed, and runs after changes and before OK. Slots the template does not use are mostly left
// alone, so going from complex to simple and back keeps mixers 2 and up, though the first one
// loses its switch and mux.
static void sync_mixers(void) {
    struct Mixer *base = &mp->mixer[0];
    switch (mp->cur_template) {
    case MIXERTEMPLATE_SIMPLE:
        mp->num_mixers = 1;
        base->sw = 0;
        // Clears the mux, leaving number 0, "replace".
        base->flags &= (u8)~0x0F;
        break;
    case MIXERTEMPLATE_EXPO_DR:
        base->sw = 0;
        base->offset = 0;
        base->flags &= (u8)~0x0F;
        mp->num_mixers = 1;
        for (int rate = 1; rate < NUM_RATES; rate++) {
            struct Mixer *m = &mp->mixer[rate];
            if (!m->sw) {
                // Without a switch the rate is marked unused by its source alone. Its scale and
                // curve stay in the slot for when a switch is chosen again.
                m->src = 0;
                continue;
            }
            // Source, destination and trim come from the base, as the page has just one source
            // selector for the three rates.
            m->src = base->src;
            m->dest = base->dest;
            m->offset = 0;
            // Drops the rate's own mux and trim bits, then takes over the trim bit of the base;
            // the remaining flags stay.
            m->flags =
                (u8)((m->flags & ~(0x0F | MIXER_APPLY_TRIM)) | (base->flags & MIXER_APPLY_TRIM));
            // Overwrites the rate's own curve. A rate that is unlinked later therefore starts from
            // a copy of the base curve.
            if (mp->link_curves & link_bit(rate)) m->curve = base->curve;
            mp->num_mixers++;
        }
        break;
    case MIXERTEMPLATE_COMPLEX:
        mp->num_mixers = mp->num_complex_mixers;
        break;
    default:
        // With no template, or a cyclic one, OK hands over no mixers. The working ones stay in
        // place, so choosing another template before OK finds them again.
        mp->num_mixers = 0;
        break;
    }
}

// The mixers installed on OK: expo and dual rate hands over the base and each rate that has a
// switch, so a low rate without a mid rate moves up.
static int handed_mixers(struct Mixer *out) {
    if (mp->cur_template != MIXERTEMPLATE_EXPO_DR) {
        // Relies on num_mixers being current, so sync_mixers has to run first. out needs room for
        // MIXPAGE_MAX_MIXERS.
        memcpy(out, mp->mixer, sizeof(struct Mixer) * mp->num_mixers);
        return mp->num_mixers;
    }
    int n = 0;
    for (int rate = 0; rate < NUM_RATES; rate++) {
        // With a switch on the low rate only, the base goes to place 0, the low rate to place 1,
        // and the result is 2. When the channel is opened again that rate appears as the mid rate.
        if (rate_exists(rate)) out[n++] = mp->mixer[rate];
    }
    return n;
}

// str is handed on as the callback's data and translated by tr_cb at drawing time, so it must
// outlive the label; the callers pass literals.
static guiObject_t *label(int idx, u16 x, u16 y, u16 w, u16 h, const char *str) {
    guiObject_t *obj = GUI_CreateLabelBox(&gui->label[idx], x, y, w, h, &Display.font[FONT_DEFAULT],
                                          tr_cb, NULL, str);
    if (!first_template_obj) first_template_obj = obj;
    return obj;
}

// A NULL mixer means the one shown at the time of drawing, which the graph callbacks look up
// themselves.
static guiObject_t *graph(int idx, u16 x, u16 y, u16 w, u16 h, struct Mixer *m) {
    return GUI_CreateXYGraph(&gui->graph[idx], x, y, w, h, GRAPH_MIN_X, GRAPH_MIN_Y, GRAPH_MAX_X,
                             GRAPH_MAX_Y, 0, GRAPH_GRID_Y, graph_cb, point_cb, graph_touch_cb, m);
}

// Works through CUR_MIXER, which is the first mixer here: MIXPAGE_ChangeTemplate has reset
// cur_mixer.
static void build_simple(void) {
    void *cur = (void *)(intptr_t)CUR_MIXER;
    label(0, 4, 60, 0, 0, "Src");
    GUI_CreateTextSource(&gui->src, COL2, 60, TEXTSELECT_96, source_press_cb, source_cb,
                         source_input_cb, cur);
    label(1, 4, 100, 0, 0, "Curve");
    GUI_CreateTextSelect(&gui->curve[0], COL2, 100, TEXTSELECT_96, curve_press_cb, curve_cb, cur);
    graph(0, COL3, 55, 120, 150, mp->cur_mixer);
    label(2, 4, 140, 0, 0, "Scale%s");
    GUI_CreateTextSelect(&gui->scale[0], COL2, 140, TEXTSELECT_96, NULL, scale_cb, cur);
    label(3, 4, 180, 0, 0, "Offset");
    GUI_CreateTextSelect(&gui->offset, COL2, 180, TEXTSELECT_96, NULL, offset_cb, cur);
}

// The three columns are mixers 0 to 2 by fixed index, whatever cur_mixer is. The columns of the
// two switched rates are created in any case and hidden by show_expo_rates, so choosing a switch
// needs no rebuild.
static void build_expo(void) {
    label(0, 4, 32, 96, 16, "Src");
    label(1, COL_EXP2, 32, 96, 16, "Switch1");
    label(2, COL_EXP3, 32, 96, 16, "Switch2");
    // The data here is the index 0, the base mixer, not a missing pointer.
    GUI_CreateTextSource(&gui->src, 4, 48, TEXTSELECT_96, source_press_cb, source_cb,
                         source_input_cb, (void *)0);
    const u16 cols[NUM_RATES] = {4, COL_EXP2, COL_EXP3};
    for (int rate = 1; rate < NUM_RATES; rate++)
        GUI_CreateTextSource(&gui->sw[rate - 1], cols[rate], 48, TEXTSELECT_96, switch_press_cb,
                             switch_cb, switch_input_cb, (void *)(intptr_t)rate);
    label(3, 4, 72, 96, 16, "High-Rate");
    for (int rate = 1; rate < NUM_RATES; rate++)
        GUI_CreateButton(&gui->rate[rate - 1], cols[rate], 72, BUTTON_96x16, rate_text_cb, 0,
                         rate_press_cb, (const void *)(intptr_t)rate);
    GUI_CreateTextSelect(&gui->curve[0], 4, 96, TEXTSELECT_96, curve_press_cb, curve_cb, (void *)0);
    for (int rate = 1; rate < NUM_RATES; rate++) {
        // The "Linked" label and the curve selector share one place; show_expo_rates shows at most
        // one of the two.
        GUI_CreateLabelBox(&gui->linked[rate - 1], cols[rate], 96, 96, 16,
                           &Display.font[FONT_DEFAULT], tr_cb, NULL, "Linked");
        GUI_CreateTextSelect(&gui->curve[rate], cols[rate], 96, TEXTSELECT_96, curve_press_cb,
                             curve_cb, (void *)(intptr_t)rate);
    }
    label(4, 4, 122, 0, 0, "Scale%s");
    GUI_CreateTextSelect(&gui->scale[0], COL_SCALEHI, 120, TEXTSELECT_64, NULL, scale_cb,
                         (void *)0);
    for (int rate = 1; rate < NUM_RATES; rate++)
        GUI_CreateTextSelect(&gui->scale[rate], cols[rate], 120, TEXTSELECT_96, NULL, scale_cb,
                             (void *)(intptr_t)rate);
    const u16 graph_x[NUM_RATES] = {14, 122, 226};
    for (int rate = 0; rate < NUM_RATES; rate++)
        graph(rate, graph_x[rate], 140, 77, 96, &mp->mixer[rate]);
}

// Selectors that edit a mixer's field use CUR_MIXER, so paging to another mixer needs a redraw but
// no new widgets.
static void build_complex(void) {
    void *cur = (void *)(intptr_t)CUR_MIXER;
    label(0, 4, 40, 0, 0, "Mixers");
    GUI_CreateTextSelect(&gui->count, COL2, 40, TEXTSELECT_96, NULL, count_cb, NULL);
    label(1, 164, 40, 0, 0, "Page");
    GUI_CreateTextSelect(&gui->number, 216, 40, TEXTSELECT_96, number_press_cb, number_cb, NULL);
    label(2, 4, 64, 0, 0, "Switch");
    GUI_CreateTextSource(&gui->sw[0], COL2, 64, TEXTSELECT_96, switch_press_cb, switch_cb,
                         switch_input_cb, cur);
    label(3, 164, 64, 0, 0, "Mux");
    GUI_CreateTextSelect(&gui->mux, 216, 64, TEXTSELECT_96, NULL, mux_cb, cur);
    label(4, 4, 98, 0, 0, "Src");
    GUI_CreateTextSource(&gui->src, COL2, 98, TEXTSELECT_96, source_press_cb, source_cb,
                         source_input_cb, cur);
    label(5, 4, 122, 0, 0, "Curve");
    GUI_CreateTextSelect(&gui->curve[0], COL2, 122, TEXTSELECT_96, curve_press_cb, curve_cb, cur);
    label(6, 4, 156, 0, 0, "Scale%s");
    GUI_CreateTextSelect(&gui->scale[0], COL2, 156, TEXTSELECT_96, NULL, scale_cb, cur);
    label(7, 4, 180, 0, 0, "Offset");
    GUI_CreateTextSelect(&gui->offset, COL2, 180, TEXTSELECT_96, NULL, offset_cb, cur);
    GUI_CreateBarGraph(&gui->bar, 164, 86, 10, 150, -10000, 10000, BAR_VERTICAL, bar_cb, NULL);
    // Created without a mixer; update_widgets points the graph at the one shown, now and after
    // each change of page.
    graph(0, 192, 86, 120, 150, NULL);
    GUI_CreateButton(&gui->trim, COL2, 214, BUTTON_96x16, trim_text_cb, 0, trim_press_cb, NULL);
}

// Shows what depends on the values: the source selector (meaningless for fixed curves), the
// rates of expo and dual rate, the trim button of the complex template.
static void update_widgets(void) {
    // Templates without a body have no source selector, and then there is nothing to update.
    if (!OBJ_IS_USED(&gui->src.header)) return;
    int fixed = CURVE_TYPE(&mp->cur_mixer->curve) == CURVE_FIXED;
    if (mp->cur_template == MIXERTEMPLATE_EXPO_DR) {
        for (int rate = 1; rate < NUM_RATES; rate++) {
            // The three rates share one source, so a single existing rate with a curve that is not
            // fixed keeps the selector enabled even when the base curve is fixed.
            if (rate_exists(rate) && CURVE_TYPE(&mp->mixer[rate].curve) != CURVE_FIXED) fixed = 0;
        }
        show_expo_rates();
    }
    GUI_TextSelectEnable(&gui->src, (u8)!fixed);
    GUI_TextSelectEnablePress(&gui->src, (u8)!fixed);
    for (int rate = 0; rate < NUM_RATES; rate++) {
        if (!OBJ_IS_USED(&gui->curve[rate].header)) continue;
        // The curve selectors of expo and dual rate belong to their own columns, the single one of
        // the other templates to the mixer shown.
        struct Mixer *m =
            mp->cur_template == MIXERTEMPLATE_EXPO_DR ? &mp->mixer[rate] : mp->cur_mixer;
        GUI_TextSelectEnablePress(&gui->curve[rate], (u8)curve_editable(m, rate));
    }
    if (mp->cur_template == MIXERTEMPLATE_COMPLEX) {
        gui->graph[0].cb_data = mp->cur_mixer;
        // The inversion bit is masked off, as whether a source has a trim depends on its number
        // alone.
        GUI_SetHidden(&gui->trim.header, (u8)!MIXER_SourceHasTrim(mp->cur_mixer->src & 0x7F));
    }
}

static void show_expo_rates(void) {
    for (int rate = 1; rate < NUM_RATES; rate++) {
        // A rate without a switch hides its whole column except the switch selector, which must
        // stay visible to bring the rate back.
        u8 hide = (u8)!rate_exists(rate);
        u8 linked = (mp->link_curves & link_bit(rate)) != 0;
        GUI_SetHidden(&gui->rate[rate - 1].header, hide);
        GUI_SetHidden(&gui->linked[rate - 1].header, (u8)(hide || !linked));
        GUI_SetHidden(&gui->curve[rate].header, (u8)(hide || linked));
        GUI_SetHidden(&gui->scale[rate].header, hide);
        GUI_SetHidden(&gui->graph[rate].header, hide);
    }
}

// rate: the rate of expo and dual rate whose curve m is (0 for the other templates).
static int curve_editable(struct Mixer *m, int rate) {
    // Relies on the order of the curve types: those up to CURVE_FIXED are not opened in the
    // editor.
    if (CURVE_TYPE(&m->curve) <= CURVE_FIXED) return 0;
    // An edit to a linked curve would be lost, since sync_mixers copies the base curve over it.
    return !(mp->cur_template == MIXERTEMPLATE_EXPO_DR && rate > 0 &&
             (mp->link_curves & link_bit(rate)));
}

static void open_curve_editor(struct Mixer *m, int rate) {
    if (!curve_editable(m, rate)) return;
    // Points into the working mixer, so the curve editor's result is still subject to OK or Cancel
    // here. It has to be set before the push, because the editor opens on it.
    mp->edit.curveptr = &m->curve;
    PAGE_PushByID(PAGEID_EDITCURVE, 0);
}

static const char *chan_cb(guiObject_t *obj, const void *data) {
    (void)data;
    return MIXPAGE_ChanNameProtoCB(obj, (const void *)(uintptr_t)mp->channel);
}

static const char *template_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    int last = Model.type == MODELTYPE_HELI ? TEMPLATE_LAST_HELI : TEMPLATE_LAST_PLANE;
    u8 changed = 0;
    int t =
        GUI_TextSelectHelper(mp->cur_template, MIXERTEMPLATE_NONE, last, (s8)dir, 1, 1, &changed);
    if (changed) {
        mp->cur_template = (enum TemplateType)t;
        // Runs from inside the template selector's own callback, so the header must not be
        // rebuilt.
        MIXPAGE_ChangeTemplate(0);
    }
    return MIXER_TemplateName(mp->cur_template);
}

// The order matters: sync_mixers settles which rates exist and what their curves are, and both the
// visibility of the widgets and the graphs depend on that.
static void value_changed(void) {
    sync_mixers();
    update_widgets();
    MIXPAGE_RedrawGraphs();
}

static const char *source_cb(guiObject_t *obj, int dir, void *data) {
    struct Mixer *m = mixer_of(data);
    // With a fixed curve the stored source is kept but shown as none, and steps are ignored. It
    // reappears when the curve type changes.
    if (!GUI_IsTextSelectEnabled(obj)) return _tr("None");
    u8 changed = 0;
    m->src = no_bare_invert(INPUT_SelectSource(m->src, dir, &changed));
    if (changed) value_changed();
    return INPUT_SourceName(text, sizeof(text), m->src);
}

static const char *source_input_cb(guiObject_t *obj, int src, int value, void *data) {
    (void)value;
    struct Mixer *m = mixer_of(data);
    // A disabled selector must not take a source from an input either.
    if (!GUI_IsTextSelectEnabled(obj)) return _tr("None");
    u8 changed = 0;
    m->src = no_bare_invert(INPUT_SelectInput(m->src, src, &changed));
    if (changed) value_changed();
    return INPUT_SourceName(text, sizeof(text), m->src);
}

static void source_press_cb(guiObject_t *obj, void *data) {
    struct Mixer *m = mixer_of(data);
    // An absent source has nothing to invert; setting the bit alone would break the rule
    // no_bare_invert keeps.
    if (!(m->src & 0x7F)) return;
    m->src ^= INPUT_SOURCE_INVERT;
    value_changed();
    _GUI_Redraw(obj);
}

static const char *switch_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    struct Mixer *m = mixer_of(data);
    u8 changed = 0;
    m->sw = no_bare_invert(INPUT_SelectSource(m->sw, dir, &changed));
    // In expo and dual rate this can create or remove a rate: choosing a switch brings up the
    // column, choosing none hides it.
    if (changed) value_changed();
    return INPUT_SourceName(text, sizeof(text), m->sw);
}

static const char *switch_input_cb(guiObject_t *obj, int src, int value, void *data) {
    (void)obj;
    (void)value;
    // The data picks the mixer here as well: a fixed rate in expo and dual rate, the mixer shown
    // in the complex template.
    struct Mixer *m = mixer_of(data);
    u8 changed = 0;
    m->sw = no_bare_invert(INPUT_SelectInput(m->sw, src, &changed));
    if (changed) value_changed();
    return INPUT_SourceName(text, sizeof(text), m->sw);
}

static void switch_press_cb(guiObject_t *obj, void *data) {
    struct Mixer *m = mixer_of(data);
    // Also keeps a rate without a switch from coming into being: a lone inversion bit would be
    // nonzero, and rate_exists would accept it.
    if (!(m->sw & 0x7F)) return;
    m->sw ^= INPUT_SOURCE_INVERT;
    value_changed();
    _GUI_Redraw(obj);
}

static const char *curve_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    struct Mixer *m = mixer_of(data);
    u8 changed = 0;
    int type =
        GUI_TextSelectHelper(CURVE_TYPE(&m->curve), CURVE_NONE, CURVE_MAX, (s8)dir, 1, 1, &changed);
    if (changed) {
        // The smoothing bit shares the field with the type, so it is carried over when the type
        // changes.
        m->curve.type = (enum CurveType)((m->curve.type & CURVE_SMOOTH) | (u32)type);
        value_changed();
        // The source selector's text depends on the curve, as it reads "None" for a fixed one.
        if (OBJ_IS_USED(&gui->src.header)) _GUI_Redraw(&gui->src.header);
    }
    return CURVE_GetName(text, &m->curve);
}

static void curve_press_cb(guiObject_t *obj, void *data) {
    (void)obj;
    int idx = (int)(intptr_t)data;
    // CUR_MIXER is negative and stands for rate 0, the only one outside expo and dual rate.
    open_curve_editor(mixer_of(data), idx < 0 ? 0 : idx);
}

static const char *scale_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    struct Mixer *m = mixer_of(data);
    u8 changed = 0;
    // The limits of -125 and 125 fit the signed byte, as they do for the offset below.
    if (dir)
        m->scalar = (s8)GUI_TextSelectHelper(m->scalar, PERCENT_MIN, PERCENT_MAX, (s8)dir, 1,
                                             LONG_STEP, &changed);
    if (changed) value_changed();
    tfp_snprintf(text, sizeof(text), "%d", m->scalar);
    return text;
}

static const char *offset_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    struct Mixer *m = mixer_of(data);
    u8 changed = 0;
    if (dir)
        m->offset = (s8)GUI_TextSelectHelper(m->offset, PERCENT_MIN, PERCENT_MAX, (s8)dir, 1,
                                             LONG_STEP, &changed);
    if (changed) value_changed();
    tfp_snprintf(text, sizeof(text), "%d", m->offset);
    return text;
}

static const char *mux_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    struct Mixer *m = mixer_of(data);
    u8 changed = 0;
    int mux = m->flags & 0x0F;
    // Four bits can hold more than the known mux numbers. An unknown one is shown as "replace" to
    // stay inside mux_names, and the flags are not rewritten until the user makes a change.
    if (mux >= MUX_LAST) mux = MUX_REPLACE;
    mux = GUI_TextSelectHelper(mux, MUX_REPLACE, MUX_LAST - 1, (s8)dir, 1, 1, &changed);
    if (changed) {
        m->flags = (u8)((m->flags & ~0x0F) | mux);
        value_changed();
    }
    return _tr(mux_names[mux]);
}

static const char *count_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    int cur = (int)(mp->cur_mixer - mp->mixer);
    u8 changed = 0;
    // The lower bound is the mixer shown, so it cannot be cut off: with mixer 3 on the screen the
    // count stops at 3. Mixers beyond a lowered count stay in their slots and return when it is
    // raised again.
    int count = GUI_TextSelectHelper(mp->num_complex_mixers, cur + 1, MIXPAGE_MAX_MIXERS, (s8)dir,
                                     1, 1, &changed);
    if (changed) {
        // A mixer added to the list needs a source to count as used.
        for (int i = mp->num_complex_mixers; i < count; i++) {
            if (!(mp->mixer[i].src & 0x7F)) mp->mixer[i].src = 1;
        }
        mp->num_complex_mixers = (u8)count;
        value_changed();
        _GUI_Redraw(&gui->number.header);
    }
    tfp_snprintf(text, sizeof(text), "%d", mp->num_complex_mixers);
    return text;
}

static const char *number_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    int cur = (int)(mp->cur_mixer - mp->mixer);
    u8 changed = 0;
    // Works on the index from 0 and prints it from 1; the upper bound keeps cur_mixer within the
    // count.
    cur = GUI_TextSelectHelper(cur, 0, mp->num_complex_mixers - 1, (s8)dir, 1, 1, &changed);
    if (changed) {
        mp->cur_mixer = &mp->mixer[cur];
        update_widgets();
        MIXPAGE_RedrawGraphs();
        // The other selectors show fields of the mixer that has just been replaced, so the
        // template's objects are redrawn from the first one on.
        for (guiObject_t *o = first_template_obj; o; o = o->next)
            _GUI_Redraw(o);
    }
    tfp_snprintf(text, sizeof(text), "%d", cur + 1);
    return text;
}

static void number_press_cb(guiObject_t *obj, void *data) {
    (void)obj;
    (void)data;
    // The result comes back through reorder_return_cb, which may reorder, copy, drop or add
    // mixers.
    PAGE_ShowReorderList(mp->list, mp->num_complex_mixers, (u8)(mp->cur_mixer - mp->mixer),
                         MIXPAGE_MAX_MIXERS, reorder_name_cb, reorder_return_cb);
}

static const char *reorder_name_cb(u8 item) {
    // A new item has no number yet; the others are numbered from 1, like the pages.
    if (item == REORDER_NEW_ITEM) return _tr("New");
    tfp_snprintf(text, sizeof(text), "%s %d", _tr("Mixer"), item);
    return text;
}

// The list holds mixer numbers from 1 and ends at a 0. With {3, 1, new} the result is the old
// third mixer, the old first one and a fresh one. If mixer 1 was shown, it is now found at place
// 2; if mixer 2 was, it is gone and the last one is shown.
static void reorder_return_cb(u8 *list) {
    if (!list) return;
    // Built on the side because the old mixers are still being read, possibly more than once for a
    // copied one.
    struct Mixer mixers[MIXPAGE_MAX_MIXERS];
    int cur = (int)(mp->cur_mixer - mp->mixer);
    int new_cur = -1;
    int count = 0;
    for (int j = 0; j < MIXPAGE_MAX_MIXERS && list[j]; j++) {
        struct Mixer *m = &mixers[count];
        if (list[j] == REORDER_NEW_ITEM) {
            memset(m, 0, sizeof(*m));
            MIXER_InitMixer(m, mp->channel);
            // A mixer needs a source to count as used, so a new one starts with source 1.
            m->src = 1;
        } else if (list[j] <= mp->num_complex_mixers) {
            *m = mp->mixer[list[j] - 1];
            // When the shown mixer appears several times, its first copy stays the one shown.
            if (list[j] - 1 == cur && new_cur < 0) new_cur = count;
        } else {
            continue;
        }
        count++;
    }
    // An empty result is ignored, since the complex template needs at least one mixer.
    if (count == 0) return;
    // Clears the slots left over, so a mixer dropped from the list does not come back when the
    // count is raised.
    for (int i = count; i < MIXPAGE_MAX_MIXERS; i++) {
        memset(&mixers[i], 0, sizeof(mixers[i]));
        MIXER_InitMixer(&mixers[i], mp->channel);
        mixers[i].src = 0;
    }
    memcpy(mp->mixer, mixers, sizeof(mp->mixer));
    mp->num_complex_mixers = (u8)count;
    mp->cur_mixer = &mp->mixer[new_cur >= 0 ? new_cur : count - 1];
    // Brings num_mixers into line with the new complex count.
    sync_mixers();
}

static const char *rate_text_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return _tr((intptr_t)data == 1 ? "Mid-Rate" : "Low-Rate");
}

static void rate_press_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    // Linking again discards the rate's own curve, as value_changed copies the base over it at
    // once.
    mp->link_curves ^= (u8)link_bit((int)(intptr_t)data);
    value_changed();
    for (int rate = 1; rate < NUM_RATES; rate++)
        _GUI_Redraw(&gui->curve[rate].header);
}

static const char *trim_text_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return _tr((mp->cur_mixer->flags & MIXER_APPLY_TRIM) ? "Trim" : "No Trim");
}

static void trim_press_cb(guiObject_t *obj, const void *data) {
    (void)data;
    mp->cur_mixer->flags ^= MIXER_APPLY_TRIM;
    MIXPAGE_RedrawGraphs();
    _GUI_Redraw(obj);
}

static const char *tr_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    const char *str = (const char *)data;
    // The text doubles as a format whose %s takes a sign elsewhere; here it is filled with
    // nothing.
    if (strcmp(str, "Scale%s") == 0) {
        tfp_snprintf(text, sizeof(text), _tr("Scale%s"), "");
        return text;
    }
    return _tr(str);
}

// The response of a mixer to its source value x.
static s32 eval_mixer(struct Mixer *m, s32 x) {
    if (m->src & INPUT_SOURCE_INVERT) x = -x;
    // Scale is a percentage and one unit of offset is 100: a curve value of 8000 with scale 50 and
    // offset 10 gives 4000 + 1000 = 5000. At 10000 with scale 125 and offset 50 the sum is 17500,
    // which is cut to the graph's edge at 12500. Switch, mux and trim play no part.
    s32 y = CURVE_Evaluate(x, &m->curve) * m->scalar / 100 + m->offset * 100;
    if (y > GRAPH_MAX_Y) return GRAPH_MAX_Y;
    if (y < GRAPH_MIN_Y) return GRAPH_MIN_Y;
    return y;
}

static s32 graph_cb(s32 xval, void *data) {
    struct Mixer *m = data ? (struct Mixer *)data : mp->cur_mixer;
    return eval_mixer(m, xval);
}

// The point at the source's present value.
static u8 point_cb(s16 *x, s16 *y, u8 pos, void *data) {
    struct Mixer *m = data ? (struct Mixer *)data : mp->cur_mixer;
    unsigned src = m->src & 0x7F;
    // There is a single point, so positions after 0 report none. A mixer without a source has no
    // present value to show.
    if (pos != 0 || src == 0 || src >= MIXER_RAW_SIZE) return 0;
    s32 v = mp->raw[src];
    // Keeps the point on the x axis and within an s16. Inversion is left to eval_mixer, so the
    // value here is the source as it is.
    if (v > GRAPH_MAX_X) v = GRAPH_MAX_X;
    if (v < GRAPH_MIN_X) v = GRAPH_MIN_X;
    *x = (s16)v;
    *y = (s16)eval_mixer(m, v);
    return 1;
}

static u8 graph_touch_cb(s16 x, s16 y, void *data) {
    (void)x;
    (void)y;
    struct Mixer *m = data ? (struct Mixer *)data : mp->cur_mixer;
    // In expo and dual rate the graphs are given mixers 0 to 2, so the place in the array is the
    // rate.
    int rate = mp->cur_template == MIXERTEMPLATE_EXPO_DR ? (int)(m - mp->mixer) : 0;
    if (curve_editable(m, rate)) {
        // Only notes the request; PAGE_MixTemplateEvent opens the editor.
        pending_curve = m;
        pending_rate = rate;
    }
    return 0;
}

// The channel's output with the working mixers: every other destination's mixers once, then
// the working ones, then the limit stage, on the page's own copy of the sources.
static s32 bar_cb(void *data) {
    (void)data;
    for (int i = 0; i < NUM_MIXERS && (Model.mixers[i].src & 0x7F); i++) {
        // The channel's installed mixers are skipped, because the working ones take their place in
        // the preview.
        if (Model.mixers[i].dest != mp->channel) MIXER_ApplyMixer(&Model.mixers[i], mp->raw, NULL);
    }
    for (int i = 0; i < mp->num_mixers; i++)
        MIXER_ApplyMixer(&mp->mixer[i], mp->raw, NULL);
    s32 v = MIXER_ApplyLimits(mp->channel, mp->limit, mp->raw, NULL, APPLY_ALL);
    if (v > CHAN_MAX_VALUE) return CHAN_MAX_VALUE;
    if (v < CHAN_MIN_VALUE) return CHAN_MIN_VALUE;
    return v;
}

// Installs the template and the mixers together or not at all. When they do not fit, the old
// template is put back, the page stays open and the warning tells how many are needed.
static void ok_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    // Must come before handed_mixers, which relies on the count and on the linked curves being
    // current.
    sync_mixers();
    struct Mixer mixers[MIXPAGE_MAX_MIXERS];
    int count = handed_mixers(mixers);
    enum TemplateType old = MIXER_GetTemplate(mp->channel);
    MIXER_SetTemplate(mp->channel, mp->cur_template);
    if (MIXER_SetMixers(mixers, count)) {
        PAGE_Pop();
        return;
    }
    // The mixers did not fit and are unchanged: the template stays as it was too, and the
    // working copies stay on the screen for the user to cut down or cancel.
    MIXER_SetTemplate(mp->channel, old);
    // Counts the entries held by other channels. This channel's own entries count as available,
    // since the new mixers would replace them.
    int others = 0;
    for (int i = 0; i < NUM_MIXERS; i++)
        others += (Model.mixers[i].src & 0x7F) && Model.mixers[i].dest != mp->channel;
    // If no objects are left on the screen, the page is built again from the working copies before
    // the warning goes on top.
    if (GUI_IsEmpty()) MIXPAGE_ChangeTemplate(1);
    MIXPAGE_ShowNoRoomWarning(count, NUM_MIXERS - others);
}

static void cancel_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    // The edits live only in the working copies, so leaving the page is enough to drop them.
    PAGE_Pop();
}
