// The mixer list, the mixer editor, the reorder page, the limit editor and the curve editor,
// on the whole firmware booted with the shipped models, driven by buttons and touch.

#include "page_fixture.h"
#include "curves.h"
#include "inputs.h"
#include "mixer.h"
#include "config/model.h"
#include "gui/textsel.h"
#include "gui/xygraph.h"
#include "pages/320x240x16/advanced/mixer_curves.h"
#include "pages/320x240x16/advanced/mixer_limits.h"
#include "pages/320x240x16/advanced/mixer_page.h"
#include "pages/320x240x16/advanced/mixer_setup.h"
#include "pages/320x240x16/reorder_list.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace page_test;

const int kTrainer = 1; // model 1: expo and dual rate, simple and complex channels
const int kPlain = 4;   // model 4: five simple channels

class MixerPages : public PageTest {
  protected:
    void BootModel(int model) {
        sim::WriteFile("tx.ini", "current_model=" + std::to_string(model) + "\nsplash_delay=0\n");
        sim::Boot(300);
        for (int ms = 0; GUI_IsModal() && ms < 15000; ms += 100)
            sim::Advance(100);
        sim::Advance(200);
        ASSERT_TRUE(sim::Running());
        ASSERT_EQ(GUI_IsModal(), nullptr);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
        ASSERT_EQ(CONFIG_GetCurrentModel(), model);
    }
    std::string ModelFile(int model) {
        return sim::ReadFile("models/model" + std::to_string(model) + ".ini");
    }
    // Powers off (which saves a changed model) and returns the model file.
    std::string SavedModel(int model) {
        sim::PowerOff();
        sim::Advance(1000);
        return ModelFile(model);
    }
    // The model icon of the main screen opens the mixer list.
    void OpenMixerList() {
        Tap(48, 15);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    }
    struct mixer_obj *List() {
        return &gui_objs.u.mixer;
    }
    struct mixtemplate_obj *Editor() {
        return &gui_objs.u.mixtemplate;
    }
    struct limit_obj *Limits() {
        return &gui_objs.u.limit;
    }
    struct curve_obj *Curves() {
        return &gui_objs.u.curve;
    }
    struct reorder_obj *Reorder() {
        return &gui_objs.u.reorder;
    }
    struct mixer_page *State() {
        return &pagemem.u.mixer_page;
    }

    // The shown row of the mixer list whose template button is for destination ch.
    int RowOf(unsigned ch) {
        for (int i = 0; i < MIXPAGE_SHOWN_ROWS; i++) {
            guiButton_t *b = &List()->tmpl[i];
            if (OBJ_IS_USED(&b->header) && (uintptr_t)b->cb_data == ch) return i;
        }
        return -1;
    }
    // Scrolls the list until destination ch is shown.
    int ShowRow(unsigned ch) {
        for (int i = 0; i < 30 && RowOf(ch) < 0; i++)
            Press(DOWN);
        return RowOf(ch);
    }
    void TapObj(guiObject_t *obj) {
        ASSERT_TRUE(OBJ_IS_USED(obj));
        ASSERT_FALSE(OBJ_IS_HIDDEN(obj));
        Tap(obj->box.x + obj->box.width / 2, obj->box.y + obj->box.height / 2);
    }
    void OpenEditor(unsigned ch) {
        int row = ShowRow(ch);
        ASSERT_GE(row, 0);
        TapObj(&List()->tmpl[row].header);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
    }
    // Taps on the arrows of a value selector.
    void Left(guiTextSelect_t *s, int times = 1) {
        for (int i = 0; i < times; i++)
            Tap(s->header.box.x + 4, s->header.box.y + 8);
    }
    void Right(guiTextSelect_t *s, int times = 1) {
        for (int i = 0; i < times; i++)
            Tap(s->header.box.x + s->header.box.width - 4, s->header.box.y + 8);
    }
    void Hold(guiTextSelect_t *s, bool right, u32 ms) {
        int x = right ? s->header.box.x + s->header.box.width - 4 : s->header.box.x + 4;
        Tap(x, s->header.box.y + 8, ms);
    }
    void Middle(guiTextSelect_t *s) {
        Tap(s->header.box.x + s->header.box.width / 2, s->header.box.y + 8);
    }
    std::string Text(guiTextSelect_t *s) { return s->ValueCB(&s->header, 0, s->cb_data); }
    std::string Text(guiLabel_t *l) {
        return l->strCallback ? l->strCallback(&l->header, l->cb_data) : (const char *)l->cb_data;
    }
    std::string Text(guiButton_t *b) { return b->strCallback(&b->header, b->cb_data); }
    void Ok() { TapObj(&gui_objs.page.nextico.header); }
    void Cancel() { TapObj(&gui_objs.page.exitico.header); }
    // The used mixers of a destination.
    std::vector<struct Mixer> MixersOf(unsigned ch) {
        std::vector<struct Mixer> out;
        for (int i = 0; i < NUM_MIXERS && (Model.mixers[i].src & 0x7F); i++)
            if (Model.mixers[i].dest == ch) out.push_back(Model.mixers[i]);
        return out;
    }
    int UsedMixers() {
        int n = 0;
        while (n < NUM_MIXERS && (Model.mixers[n].src & 0x7F))
            n++;
        return n;
    }
};

TEST_F(MixerPages, Screens) {
    BootModel(kTrainer);
    OpenMixerList();
    Shot("mixer/list");
    OpenEditor(0);
    Shot("mixer/expo");
    Cancel();
    OpenEditor(2);
    Shot("mixer/simple");
    Cancel();
    OpenEditor(5);
    Shot("mixer/complex");
    Cancel();
    int row = RowOf(0);
    TapObj(&List()->name[row].header);
    ASSERT_EQ(PAGE_GetID(), PAGEID_EDITLIMIT);
    Shot("mixer/limits");
}

} // namespace
