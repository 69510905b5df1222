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
    void BootModel(int model, bool dismiss_safety = false) {
        sim::WriteFile("tx.ini",
                       "current_model=" + std::to_string(model) + "\nmode=1\nsplash_delay=0\n");
        sim::Boot(300);
        for (int ms = 0; GUI_IsModal() && ms < 15000; ms += 100)
            sim::Advance(100);
        sim::Advance(200);
        // A model whose throttle channel has no mixers yet sits at 0: unsafe, and the safety
        // dialog waits for its Ok.
        if (dismiss_safety && PAGE_DialogVisible()) {
            TapObj(&gui_objs.dialog.dialog.but1.header);
            sim::Advance(200);
        }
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
    // Holds an arrow of a selector until it shows the text (at most ms).
    void HoldUntil(guiTextSelect_t *s, bool right, const std::string &want, u32 ms = 20000) {
        int x = right ? s->header.box.x + s->header.box.width - 4 : s->header.box.x + 4;
        sim::Touch(x, s->header.box.y + 8);
        for (u32 t = 0; t < ms && Text(s) != want; t += 10)
            sim::Advance(10);
        sim::Release();
        sim::Advance(250);
        ASSERT_EQ(Text(s), want);
    }
    // Steps a selector with taps until it shows the text.
    void TapUntil(guiTextSelect_t *s, bool right, const std::string &want, int most = 60) {
        for (int i = 0; i < most && Text(s) != want; i++)
            right ? Right(s) : Left(s);
        ASSERT_EQ(Text(s), want);
    }
    // A value selector of the given total width at (x, y): both arrows drawn in their normal
    // state (so enabled) where the layout puts them.
    bool SelectorAt(int x, int y, int width) {
        static const Picture arrows = LoadPicture(sim::ReadFile("media/arrows16.bmp"));
        return ShowsPicture(x, y, arrows, 48, 0, 16, 16) &&
               ShowsPicture(x + width - 16, y, arrows, 32, 0, 16, 16);
    }
    // A graph box outlined in the theme's colour with its corners where the layout puts them.
    bool GraphAt(int x, int y, int w, int h) {
        u32 c = Rgb(Display.xygraph.outline_color);
        return sim::Pixel(x, y) == c && sim::Pixel(x + w - 1, y) == c &&
               sim::Pixel(x, y + h - 1) == c && sim::Pixel(x + w - 1, y + h - 1) == c &&
               sim::Pixel(x + w / 2, y) == c && sim::Pixel(x, y + h / 2) == c &&
               sim::Pixel(x + w, y + h / 2) != c && sim::Pixel(x - 1, y + h / 2) != c;
    }
    // The selection frame away from what is checked next: on the Cancel button.
    void Deselect() {
        GUI_SetSelected(&gui_objs.page.exitico.header);
        sim::Advance(200);
    }
    // Pixels of the default text colour in a box.
    int TextPixels(int x, int y, int w, int h) {
        return Count(x, y, w, h, Display.font[FONT_DEFAULT].font_color);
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

// The text with line `after` followed by a new line.
std::string InsertAfter(const std::string &text, const std::string &after, const std::string &line,
                        size_t from = 0) {
    size_t at = text.find(after + "\n", from);
    if (at == std::string::npos) return "(no line " + after + ")";
    at += after.size() + 1;
    return text.substr(0, at) + line + "\n" + text.substr(at);
}

TEST_F(MixerPages, ModelIconAndMenuOpenTheMixerList) {
    BootModel(kPlain);
    OpenMixerList();
    EXPECT_EQ(Text(&List()->name[0]), "1-ELE"); // ZARN orders its channels EATRG
    EXPECT_EQ(Text(&List()->tmpl[0]), "Simple");
    LongPress(EXIT);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
    OpenMenu(PAGEID_MODELMNU);
    SelectMenuRow(1);
    EXPECT_EQ(SelectedMenuPage(), PAGEID_MIXER);
    Press(ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXER);
}

TEST_F(MixerPages, ListShowsNamesSourcesTemplatesAndRateSwitches) {
    BootModel(kTrainer);
    OpenMixerList();
    // 8 output channels and 10 virtual ones, 8 rows shown at a time.
    EXPECT_EQ(List()->scrollable.item_count, 18);
    struct Row {
        unsigned ch;
        const char *name, *src, *tmpl, *sw1, *sw2;
    } rows[] = {
        {0, "1-AIL", "AIL", "Expo&DR", "AIL DR1", nullptr}, // FrSky X: AETRG
        {2, "3-THR", "THR", "Simple", nullptr, nullptr},
        {4, "5-GEAR", "GEAR1", "Simple", nullptr, nullptr},
        {5, "Ch6", "", "Complex", nullptr, nullptr}, // its first mixer has a fixed curve
        {6, "Ch7", nullptr, "None", nullptr, nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        int row = RowOf(r.ch);
        ASSERT_GE(row, 0);
        int y = List()->tmpl[row].header.box.y;
        EXPECT_EQ(y, 44 + 24 * row);
        EXPECT_EQ(Text(&List()->name[row]), r.name);
        EXPECT_EQ(List()->name[row].header.box.x, 4);
        EXPECT_EQ(List()->tmpl[row].header.box.x, 132);
        EXPECT_EQ(Text(&List()->tmpl[row]), r.tmpl);
        EXPECT_EQ(OBJ_IS_USED(&List()->src[row].header) != 0, r.src != nullptr);
        if (r.src) {
            EXPECT_EQ(Text(&List()->src[row]), r.src);
        }
        EXPECT_EQ(TextPixels(68, y, 60, 18) > 0, r.src && r.src[0]);
        EXPECT_EQ(OBJ_IS_USED(&List()->sw1[row].header) != 0, r.sw1 != nullptr);
        if (r.sw1) {
            EXPECT_EQ(Text(&List()->sw1[row]), r.sw1);
        }
        EXPECT_EQ(TextPixels(200, y, 52, 18) > 0, r.sw1 != nullptr);
        EXPECT_EQ(TextPixels(252, y, 52, 18), 0);
    }
    // The reverse mark.
    Model.limits[2].flags |= CH_REVERSE;
    EXPECT_STREQ(MIXPAGE_ChanNameProtoCB(NULL, (void *)2), "!3-THR");
    Model.limits[6].flags |= CH_REVERSE;
    EXPECT_STREQ(MIXPAGE_ChanNameProtoCB(NULL, (void *)6), "!Ch7");
    EXPECT_STREQ(MIXPAGE_ChanNameProtoCB(NULL, (void *)12), "Virt1");
    Shot("mixer/list");
}

TEST_F(MixerPages, VirtualChannelIsRenamedWithTheKeyboard) {
    BootModel(kPlain);
    OpenMixerList();
    int row = ShowRow(13); // virtual channel 2
    ASSERT_GE(row, 0);
    TapObj(&List()->name[row].header);
    ASSERT_TRUE(OBJ_IS_USED(&List()->keyboard.header));
    EXPECT_STREQ(List()->virtname, "Virt2");
    Press(EXIT); // cancels
    EXPECT_FALSE(OBJ_IS_USED(&List()->keyboard.header));
    EXPECT_STREQ(Model.virtname[1], "");
    row = RowOf(13);
    TapObj(&List()->name[row].header);
    EXPECT_EQ(List()->keyboard.max_size, 9);
    // Delete held clears the text; of eleven letters typed nine are kept; done stores them.
    Tap(297, 160, 900);
    EXPECT_STREQ(List()->virtname, "");
    const char *row0 = "qwertyuiop";
    for (const char *c = "poetryquiet"; *c; c++)
        Tap(32 * (int)(strchr(row0, *c) ? strchr(row0, *c) - row0 : 0) + 16, 56);
    EXPECT_STREQ(List()->virtname, "poetryqui");
    Tap(294, 212);
    EXPECT_FALSE(OBJ_IS_USED(&List()->keyboard.header));
    sim::Advance(300);
    EXPECT_STREQ(Model.virtname[1], "poetryqui");
    row = RowOf(13);
    EXPECT_EQ(Text(&List()->name[row]), "poetryqui");
    // The name follows the channel wherever it is a source.
    char name[16];
    EXPECT_STREQ(INPUT_SourceName(name, sizeof(name), INPUT_FIRST_VIRT + 1), "poetryqui");
}

TEST_F(MixerPages, ReorderPageMovesCopiesAndDiscardsOnExit) {
    BootModel(kTrainer);
    OpenMixerList();
    struct Model before = Model;
    Tap(240, 15); // the reorder icon
    ASSERT_EQ(PAGE_GetID(), PAGEID_REORDER);
    u8 *list = State()->list;
    // Without a capacity from the caller: no Insert and no Remove.
    EXPECT_FALSE(OBJ_IS_USED(&Reorder()->insert.header));
    EXPECT_FALSE(OBJ_IS_USED(&Reorder()->remove.header));
    EXPECT_EQ(TextPixels(8, 160, 96, 40), 0);
    for (int i = 0; i < NUM_CHANNELS; i++)
        EXPECT_EQ(list[i], i + 1);
    EXPECT_EQ(Text(&Reorder()->value), "1-AIL");
    EXPECT_EQ(Text(&Reorder()->name[0]), "1-AIL");
    Shot("reorder/channels");
    // Move Up on the first item changes nothing; the selector stays at the first place.
    TapObj(&Reorder()->up.header);
    Left(&Reorder()->value);
    EXPECT_EQ(Text(&Reorder()->value), "1-AIL");
    for (int i = 0; i < NUM_CHANNELS; i++)
        EXPECT_EQ(list[i], i + 1);
    // The last place, by long press; Move Down there changes nothing.
    HoldUntil(&Reorder()->value, true, "Virt10");
    Hold(&Reorder()->value, true, 1200);
    EXPECT_EQ(Text(&Reorder()->value), "Virt10");
    TapObj(&Reorder()->down.header);
    for (int i = 0; i < NUM_CHANNELS; i++)
        EXPECT_EQ(list[i], i + 1);
    // The list scrolled to show the place worked on.
    EXPECT_EQ(GUI_ScrollableCurrentRow(&Reorder()->scrollable), NUM_CHANNELS - 8);
    // Copying item 3 onto place 1 gives 3, 2, 3, ...
    HoldUntil(&Reorder()->value, false, "1-AIL");
    TapUntil(&Reorder()->value, true, "3-THR");
    EXPECT_EQ(Text(&Reorder()->copy), "1-AIL");
    TapObj(&Reorder()->apply.header);
    EXPECT_EQ(list[0], 3);
    EXPECT_EQ(list[1], 2);
    EXPECT_EQ(list[2], 3);
    // Exit discards.
    Tap(16, 15);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    EXPECT_EQ(memcmp(&before, &Model, sizeof(Model)), 0);
}

TEST_F(MixerPages, ReorderingChannelsMovesMixersLimitsAndTemplatesNotNames) {
    BootModel(kTrainer);
    strcpy(Model.virtname[0], "Pitch");
    Model.limits[0].max = 120;
    Model.limits[1].speed = 7;
    Model.limits[11].max = 99;
    struct Model before = Model;
    OpenMixerList();
    Tap(240, 15);
    ASSERT_EQ(PAGE_GetID(), PAGEID_REORDER);
    // Channel 1 moves down to the place of virtual channel 1.
    for (int i = 0; i < 12; i++)
        TapObj(&Reorder()->down.header);
    EXPECT_EQ(Text(&Reorder()->value), "1-AIL");
    EXPECT_EQ(State()->list[12], 1);
    EXPECT_EQ(State()->list[11], 13);
    TapObj(&Reorder()->save.header);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    // Places 0-10 hold the channels 2-12; place 11 virtual channel 1, place 12 channel 1.
    for (int j = 0; j < 11; j++) {
        SCOPED_TRACE(j);
        std::vector<struct Mixer> moved = MixersOf(j);
        std::vector<struct Mixer> old;
        for (int i = 0; i < NUM_MIXERS && (before.mixers[i].src & 0x7F); i++)
            if (before.mixers[i].dest == j + 1) old.push_back(before.mixers[i]);
        ASSERT_EQ(moved.size(), old.size());
        for (size_t k = 0; k < old.size(); k++) {
            EXPECT_EQ(moved[k].src, old[k].src);
            EXPECT_EQ(moved[k].sw, old[k].sw);
            EXPECT_EQ(moved[k].scalar, old[k].scalar);
        }
        EXPECT_EQ(Model.templates[j], before.templates[j + 1]);
        EXPECT_EQ(memcmp(&Model.limits[j], &before.limits[j + 1], sizeof(struct Limit)), 0);
    }
    std::vector<struct Mixer> ail = MixersOf(12);
    ASSERT_EQ(ail.size(), 2u);
    EXPECT_EQ(ail[0].src, INP_AILERON);
    EXPECT_EQ(ail[1].sw, INP_AIL_DR1);
    EXPECT_EQ(Model.templates[12], MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(Model.templates[11], MIXERTEMPLATE_NONE);
    // A virtual channel moved into an output place gets the default limit.
    EXPECT_EQ(Model.limits[11].max, 150);
    EXPECT_EQ(Model.limits[11].min, 150);
    EXPECT_EQ(Model.limits[11].servoscale, 100);
    EXPECT_EQ(Model.limits[0].speed, 7);
    // The names stay with their places.
    EXPECT_STREQ(Model.virtname[0], "Pitch");
    EXPECT_EQ(UsedMixers(), 11);
}

TEST_F(MixerPages, NoneTemplateRemovesTheMixersAndTheChannelHoldsItsValue) {
    BootModel(kPlain);
    std::string before = ModelFile(kPlain);
    sim::SetInput(INP_ELEVATOR, 5000);
    sim::Advance(100);
    EXPECT_EQ(Channels[0], 5000);
    OpenMixerList();
    OpenEditor(0);
    Left(&Editor()->tmpl);
    EXPECT_EQ(Text(&Editor()->tmpl), "None");
    Shot("mixer/none");
    Ok();
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    EXPECT_TRUE(MixersOf(0).empty());
    EXPECT_EQ(UsedMixers(), 4);
    sim::SetInput(INP_ELEVATOR, -3000);
    sim::Advance(100);
    EXPECT_EQ(Channels[0], 5000);
    // The file loses the channel's section and its mixer, nothing else.
    std::string expect = before;
    size_t at = expect.find("[channel1]\ntemplate=simple\n[mixer]\nsrc=ELE\ndest=Ch1\n\n");
    ASSERT_NE(at, std::string::npos);
    expect.erase(at, strlen("[channel1]\ntemplate=simple\n[mixer]\nsrc=ELE\ndest=Ch1\n\n"));
    EXPECT_EQ(SavedModel(kPlain), expect);
}

TEST_F(MixerPages, SimpleEditChangesTheChannelAndOnlyThatLineOfTheFile) {
    BootModel(kPlain);
    std::string before = ModelFile(kPlain);
    sim::SetInput(INP_THROTTLE, -10000);
    OpenMixerList();
    OpenEditor(2);
    EXPECT_EQ(Text(&Editor()->src), "THR");
    Left(&Editor()->scale[0], 10);
    EXPECT_EQ(Text(&Editor()->scale[0]), "90");
    // Nothing changes before OK.
    sim::Advance(100);
    EXPECT_EQ(Channels[2], -10000);
    Ok();
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    sim::Advance(100);
    EXPECT_EQ(Channels[2], -9000);
    sim::SetInput(INP_THROTTLE, 5000);
    sim::Advance(100);
    EXPECT_EQ(Channels[2], 4500);
    size_t ch3 = before.find("[channel3]");
    EXPECT_EQ(SavedModel(kPlain), InsertAfter(before, "dest=Ch3", "scalar=90", ch3));
}

TEST_F(MixerPages, CancelLeavesTheFileByteIdentical) {
    BootModel(kTrainer);
    std::string before = ModelFile(kTrainer);
    OpenMixerList();
    OpenEditor(0);
    Right(&Editor()->src, 2);
    Left(&Editor()->scale[0], 3);
    Right(&Editor()->tmpl);
    EXPECT_EQ(Text(&Editor()->tmpl), "Complex");
    Cancel();
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    OpenEditor(5);
    Right(&Editor()->count);
    Middle(&Editor()->curve[0]); // a fixed curve: no curve editor
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
    Press(EXIT);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    EXPECT_FALSE(CONFIG_IsModelChanged());
    EXPECT_EQ(SavedModel(kTrainer), before);
}

TEST_F(MixerPages, ExpoWithOnlySwitch2ComesBackUnderSwitch1) {
    BootModel(kPlain);
    OpenMixerList();
    OpenEditor(0);
    Right(&Editor()->tmpl);
    ASSERT_EQ(Text(&Editor()->tmpl), "Expo&DR");
    // No rate yet: only the base is shown.
    for (int i = 0; i < 2; i++) {
        EXPECT_TRUE(OBJ_IS_HIDDEN(&Editor()->rate[i].header));
        EXPECT_TRUE(OBJ_IS_HIDDEN(&Editor()->graph[i + 1].header));
    }
    EXPECT_EQ(Count(226, 140, 77, 96, Display.xygraph.outline_color), 0);
    TapUntil(&Editor()->sw[1], true, "RUD DR1");
    EXPECT_TRUE(OBJ_IS_HIDDEN(&Editor()->rate[0].header));
    EXPECT_FALSE(OBJ_IS_HIDDEN(&Editor()->rate[1].header));
    EXPECT_FALSE(OBJ_IS_HIDDEN(&Editor()->linked[1].header));
    EXPECT_TRUE(GraphAt(226, 140, 77, 96));
    Left(&Editor()->scale[2], 20);
    Shot("mixer/expo low only");
    Ok();
    std::vector<struct Mixer> m = MixersOf(0);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].sw, INP_RUD_DR1);
    EXPECT_EQ(m[1].src, INP_ELEVATOR);
    EXPECT_EQ(m[1].scalar, 80);
    OpenEditor(0);
    EXPECT_EQ(Text(&Editor()->sw[0]), "RUD DR1");
    EXPECT_EQ(Text(&Editor()->sw[1]), "None");
    EXPECT_EQ(Text(&Editor()->scale[1]), "80");
    // The rate acts while its switch is on.
    Cancel();
    sim::SetInput(INP_ELEVATOR, 10000);
    sim::SetInput(INP_RUD_DR0, -10000);
    sim::SetInput(INP_RUD_DR1, 10000);
    sim::Advance(100);
    EXPECT_EQ(Channels[0], 8000);
}

TEST_F(MixerPages, HelicopterShowsCyclicNamesAndPlaneOffersFourTemplates) {
    std::string heli = ModelFile(2);
    size_t at = heli.find("mixermode=Standard");
    ASSERT_NE(at, std::string::npos);
    heli.replace(at, strlen("mixermode=Standard"), "mixermode=Advanced");
    sim::WriteFile("models/model2.ini", heli);
    BootModel(2);
    ASSERT_EQ(Model.type, MODELTYPE_HELI);
    OpenMixerList();
    const char *names[3] = {"CYC-AIL", "CYC-ELE", "CYC-COL"};
    for (unsigned v = 0; v < 3; v++) {
        int row = ShowRow(12 + v);
        ASSERT_GE(row, 0);
        EXPECT_FALSE(OBJ_IS_USED(&List()->name[row].header));
        EXPECT_EQ(Text(&List()->swash_name[row]), names[v]);
        EXPECT_FALSE(OBJ_IS_SELECTABLE(&List()->swash_name[row].header));
        TapObj(&List()->swash_name[row].header);
        EXPECT_FALSE(OBJ_IS_USED(&List()->keyboard.header));
    }
    Shot("mixer/heli list");
    int row = ShowRow(15);
    EXPECT_TRUE(OBJ_IS_USED(&List()->name[row].header)); // virtual channel 4 can be renamed
    OpenEditor(1);
    EXPECT_EQ(Text(&Editor()->tmpl), "Cyclic1");
    HoldUntil(&Editor()->tmpl, true, "Cyclic3");
    Right(&Editor()->tmpl);
    EXPECT_EQ(Text(&Editor()->tmpl), "Cyclic3");
    Shot("mixer/cyclic");
    Cancel();
}

TEST_F(MixerPages, PlaneOffersTemplatesNoneToComplex) {
    BootModel(kPlain);
    OpenMixerList();
    OpenEditor(0);
    HoldUntil(&Editor()->tmpl, true, "Complex");
    Right(&Editor()->tmpl);
    Hold(&Editor()->tmpl, true, 900);
    EXPECT_EQ(Text(&Editor()->tmpl), "Complex");
    HoldUntil(&Editor()->tmpl, false, "None");
    Left(&Editor()->tmpl);
    EXPECT_EQ(Text(&Editor()->tmpl), "None");
}

TEST_F(MixerPages, ComplexCountAddsMixersWithSourceAilAndReorders) {
    BootModel(kPlain);
    OpenMixerList();
    OpenEditor(0);
    TapUntil(&Editor()->tmpl, true, "Complex");
    EXPECT_EQ(Text(&Editor()->count), "1");
    EXPECT_EQ(Text(&Editor()->src), "ELE");
    Right(&Editor()->count);
    EXPECT_EQ(Text(&Editor()->count), "2");
    Right(&Editor()->count);
    EXPECT_EQ(Text(&Editor()->count), "3");
    EXPECT_EQ(State()->mixer[2].src, INP_AILERON);
    EXPECT_EQ(State()->mixer[1].src, INP_AILERON);
    TapUntil(&Editor()->number, true, "3");
    EXPECT_EQ(Text(&Editor()->src), "AIL");
    // The count cannot go below the mixer shown.
    Left(&Editor()->count, 3);
    EXPECT_EQ(Text(&Editor()->count), "3");
    Left(&Editor()->src);
    EXPECT_EQ(Text(&Editor()->src), "None");
    Right(&Editor()->src, 3);
    EXPECT_EQ(Text(&Editor()->src), "THR");
    // The mixer number opens the reorder page with insert and remove.
    Middle(&Editor()->number);
    ASSERT_EQ(PAGE_GetID(), PAGEID_REORDER);
    EXPECT_TRUE(OBJ_IS_USED(&Reorder()->insert.header));
    EXPECT_TRUE(OBJ_IS_USED(&Reorder()->remove.header));
    EXPECT_EQ(Text(&Reorder()->value), "Mixer 3");
    Shot("reorder/mixers");
    TapObj(&Reorder()->up.header);     // 1, 3, 2
    TapObj(&Reorder()->insert.header); // 1, New, 3, 2
    EXPECT_EQ(Text(&Reorder()->name[1]), "New");
    TapUntil(&Reorder()->value, true, "Mixer 2");
    TapObj(&Reorder()->remove.header); // 1, New, 3
    EXPECT_EQ(Text(&Reorder()->value), "Mixer 3");
    TapObj(&Reorder()->save.header);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
    EXPECT_EQ(Text(&Editor()->count), "3");
    EXPECT_EQ(Text(&Editor()->number), "3"); // the mixer shown followed its item
    EXPECT_EQ(Text(&Editor()->src), "THR");
    Ok();
    std::vector<struct Mixer> m = MixersOf(0);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].src, INP_ELEVATOR);
    EXPECT_EQ(m[1].src, INP_AILERON);
    EXPECT_EQ(m[1].scalar, 100);
    EXPECT_EQ(m[2].src, INP_THROTTLE);
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_COMPLEX);
}

TEST_F(MixerPages, ExpoCurveWithEqualSidesOpensSymmetric) {
    BootModel(kTrainer);
    OpenMixerList();
    OpenEditor(0);
    ASSERT_EQ(Text(&Editor()->curve[0]), "EXPO 25");
    Middle(&Editor()->curve[0]);
    ASSERT_EQ(PAGE_GetID(), PAGEID_EDITCURVE);
    EXPECT_EQ(Text(&Curves()->point), "Symmetric");
    EXPECT_EQ(Text(&Curves()->value), "25");
    EXPECT_FALSE(GUI_IsTextSelectEnabled(&Curves()->type.header)); // only point curves change
    Shot("curve/expo");
    HoldUntil(&Curves()->value, true, "40");
    EXPECT_EQ(State()->edit.curve.points[1], 40);
    Ok();
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
    EXPECT_EQ(Text(&Editor()->curve[0]), "EXPO 40");
    Ok();
    std::vector<struct Mixer> m = MixersOf(0);
    ASSERT_EQ(m.size(), 2u);
    for (const struct Mixer &mx : m) {
        EXPECT_EQ(mx.curve.points[0], 40);
        EXPECT_EQ(mx.curve.points[1], 40); // the mid rate follows the linked base curve
    }
    // One side alone; Cancel of the curve editor keeps the curve.
    OpenEditor(0);
    Middle(&Editor()->curve[0]);
    Right(&Curves()->point);
    EXPECT_EQ(Text(&Curves()->point), "Pos");
    Left(&Curves()->value, 10);
    EXPECT_EQ(State()->edit.curve.points[1], 40);
    Cancel();
    EXPECT_EQ(State()->mixer[0].curve.points[0], 40);
    Middle(&Editor()->curve[0]);
    Right(&Curves()->point, 2);
    EXPECT_EQ(Text(&Curves()->point), "Neg");
    Left(&Curves()->value, 10);
    Ok();
    EXPECT_EQ(State()->mixer[0].curve.points[0], 40);
    EXPECT_EQ(State()->mixer[0].curve.points[1], 30);
    // Unlinking the mid rate gives it its own curve selector.
    TapObj(&Editor()->rate[0].header);
    EXPECT_TRUE(OBJ_IS_HIDDEN(&Editor()->linked[0].header));
    EXPECT_FALSE(OBJ_IS_HIDDEN(&Editor()->curve[1].header));
    Right(&Editor()->curve[1]);
    EXPECT_EQ(Text(&Editor()->curve[1]), "Deadband");
    Ok();
    m = MixersOf(0);
    EXPECT_EQ(CURVE_TYPE(&m[1].curve), CURVE_DEADBAND);
    EXPECT_EQ(CURVE_TYPE(&m[0].curve), CURVE_EXPO);
}

TEST_F(MixerPages, TouchingAPointCurveEditsTheNearestPoint) {
    BootModel(kPlain);
    OpenMixerList();
    OpenEditor(0);
    TapUntil(&Editor()->curve[0], true, "5 Point");
    Middle(&Editor()->curve[0]);
    ASSERT_EQ(PAGE_GetID(), PAGEID_EDITCURVE);
    EXPECT_TRUE(GUI_IsTextSelectEnabled(&Curves()->type.header));
    // x = 2600 is at column 126 of the 200-pixel graph, y = 5000 at row 199 - 150.
    Tap(112 + 126, 36 + 49);
    EXPECT_EQ(Text(&Curves()->point), "4"); // index 3
    EXPECT_EQ(State()->edit.curve.points[3], 50);
    EXPECT_EQ(Text(&Curves()->value), "50");
    // The edges of the box give the end points and the full heights.
    Tap(112, 36);
    EXPECT_EQ(State()->edit.pointnum, 0);
    EXPECT_EQ(State()->edit.curve.points[0], 99);
    Tap(311, 235);
    EXPECT_EQ(State()->edit.pointnum, 4);
    EXPECT_EQ(State()->edit.curve.points[4], -100);
    // Just outside the box nothing changes.
    struct Curve kept = State()->edit.curve;
    for (auto p : {std::pair<int, int>{111, 100}, {312, 100}, {200, 35}, {200, 236}})
        Tap(p.first, p.second);
    EXPECT_EQ(memcmp(&kept, &State()->edit.curve, sizeof(kept)), 0);
    EXPECT_EQ(PAGE_GetID(), PAGEID_EDITCURVE);
    // The point selector stays within the curve's points, the value within +-100.
    HoldUntil(&Curves()->point, true, "5");
    Right(&Curves()->point);
    EXPECT_EQ(Text(&Curves()->point), "5");
    HoldUntil(&Curves()->value, true, "100");
    Hold(&Curves()->value, true, 900);
    EXPECT_EQ(Text(&Curves()->value), "100");
    // Fewer points: the edited point stays on the curve.
    Left(&Curves()->type);
    EXPECT_EQ(Text(&Curves()->type), "3 Point");
    EXPECT_EQ(Text(&Curves()->point), "3");
    Left(&Curves()->type);
    EXPECT_EQ(Text(&Curves()->type), "3 Point");
    Right(&Curves()->smooth);
    EXPECT_EQ(Text(&Curves()->smooth), "Yes");
    Shot("curve/points");
    Ok();
    EXPECT_EQ(State()->mixer[0].curve.type, CURVE_3POINT | CURVE_SMOOTH);
    EXPECT_EQ(State()->mixer[0].curve.points[0], 99);
    EXPECT_EQ(State()->mixer[0].curve.points[2], 0);
    EXPECT_EQ(State()->mixer[0].curve.points[4], 100); // kept, unused by 3 points
}

TEST_F(MixerPages, CurveEditorForEachFamily) {
    BootModel(kPlain);
    OpenMixerList();
    OpenEditor(0);
    struct Case {
        const char *name;
        int value_y; // the row of the value selector
        const char *value;
    } cases[] = {
        {"Min/Max", 96, "0"}, {"Zero/Max", 96, "0"}, {"> 0", 96, "0"},        {"< 0", 96, "0"},
        {"ABSVAL", 96, "0"},  {"EXPO 0", 96, "0"},   {"Deadband", 96, "0.0"}, {"3 Point", 136, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TapUntil(&Editor()->curve[0], true, c.name);
        Middle(&Editor()->curve[0]);
        ASSERT_EQ(PAGE_GetID(), PAGEID_EDITCURVE);
        EXPECT_EQ(Curves()->value.header.box.y, c.value_y);
        EXPECT_TRUE(SelectorAt(8, c.value_y, 96));
        EXPECT_TRUE(SelectorAt(8, 8, 96) == (c.value_y == 136));
        EXPECT_TRUE(GraphAt(112, 36, 200, 200));
        EXPECT_EQ(Text(&Curves()->value), c.value);
        Shot(std::string("curve/") + (c.name[0] == '>'   ? "gt0"
                                      : c.name[0] == '<' ? "lt0"
                                                         : c.name));
        Cancel();
    }
    // The one-parameter types take the threshold from where the graph is touched.
    TapUntil(&Editor()->curve[0], false, "Min/Max");
    Middle(&Editor()->curve[0]);
    Tap(112 + 150, 36 + 100); // x = -10000 + 150 * 20001 / 200 = 5000
    EXPECT_EQ(Text(&Curves()->value), "50");
    Ok();
    EXPECT_EQ(State()->mixer[0].curve.points[0], 50);
    // Deadband: 0 ... 25.5 %, shown in tenths.
    TapUntil(&Editor()->curve[0], true, "Deadband");
    Middle(&Editor()->curve[0]);
    HoldUntil(&Curves()->value, true, "25.5");
    Right(&Curves()->value);
    EXPECT_EQ(Text(&Curves()->value), "25.5");
    Tap(200, 36 + 199 - 150); // height -> 5.0 %, either side of the axis
    EXPECT_EQ(Text(&Curves()->value), "5.0");
    Tap(200, 36 + 149);
    EXPECT_EQ(Text(&Curves()->value), "5.0");
    Ok();
    EXPECT_EQ(State()->mixer[0].curve.points[0], 50);
    EXPECT_EQ(State()->mixer[0].curve.points[1], 0); // it opened on the positive side
}

TEST_F(MixerPages, LimitEditorActsLiveAndReverts) {
    BootModel(kPlain);
    std::string before = ModelFile(kPlain);
    sim::SetInput(INP_ELEVATOR, -10000);
    OpenMixerList();
    TapObj(&List()->name[0].header);
    ASSERT_EQ(PAGE_GetID(), PAGEID_EDITLIMIT);
    struct Limit origin = Model.limits[0];
    guiTextSelect_t *v = Limits()->value;
    // Layout: a selector every 20 pixels from y 40 at x 128.
    for (int row = 0; row < LIMIT_ROWS; row++) {
        EXPECT_EQ(v[row].header.box.x, 128);
        EXPECT_EQ(v[row].header.box.y, 40 + 20 * row);
        EXPECT_EQ(Limits()->label[row].header.box.x, 8);
        if (row != 3) {
            EXPECT_TRUE(SelectorAt(128, 40 + 20 * row, 96)) << row;
        }
    }
    EXPECT_FALSE(SelectorAt(128, 100, 96)); // no safety switch: the safe value is greyed
    EXPECT_EQ(Text(&v[3]), "0");
    // Reverse acts at once.
    Right(&v[0]);
    EXPECT_EQ(Text(&v[0]), "Reversed");
    sim::Advance(100);
    EXPECT_EQ(Channels[0], 10000);
    Middle(&v[0]);
    EXPECT_EQ(Text(&v[0]), "Normal");
    // Fail-safe: off until pressed.
    Right(&v[1]);
    EXPECT_EQ(Text(&v[1]), "Off");
    Middle(&v[1]);
    HoldUntil(&v[1], false, "-125");
    Left(&v[1]);
    EXPECT_EQ(Text(&v[1]), "-125");
    // The negative scale equal to the positive one is stored as 0 and then follows it.
    Left(&v[6]);
    EXPECT_EQ(Model.limits[0].servoscale_neg, 99);
    sim::Advance(100);
    EXPECT_EQ(Channels[0], -9900);
    Right(&v[6]);
    EXPECT_EQ(Model.limits[0].servoscale_neg, 0);
    Right(&v[7], 2);
    EXPECT_EQ(Text(&v[6]), "102");
    EXPECT_EQ(Model.limits[0].servoscale_neg, 0);
    // Safety: a switch enables the safe value; clearing it zeroes and greys it.
    Right(&v[2]);
    EXPECT_EQ(Text(&v[2]), "AIL");
    EXPECT_TRUE(SelectorAt(128, 100, 96));
    Right(&v[3], 3);
    EXPECT_EQ(Model.limits[0].safetyval, 3);
    Middle(&v[2]);
    EXPECT_EQ(Text(&v[2]), "!AIL");
    Left(&v[2]);
    EXPECT_EQ(Text(&v[2]), "None");
    EXPECT_EQ(Model.limits[0].safetysw, 0);
    EXPECT_EQ(Model.limits[0].safetyval, 0);
    EXPECT_FALSE(SelectorAt(128, 100, 96));
    Right(&v[3]);
    EXPECT_EQ(Model.limits[0].safetyval, 0);
    // The ends of the ranges, by taps and by long presses.
    HoldUntil(&v[4], false, "-250");
    Left(&v[4]);
    EXPECT_EQ(Model.limits[0].min, 250);
    HoldUntil(&v[5], false, "0");
    Left(&v[5]);
    EXPECT_EQ(Model.limits[0].max, 0);
    HoldUntil(&v[8], true, "50.0");
    Right(&v[8]);
    EXPECT_EQ(Model.limits[0].subtrim, 500);
    HoldUntil(&v[8], false, "-50.0");
    Hold(&v[8], false, 900);
    EXPECT_EQ(Model.limits[0].subtrim, -500);
    Right(&v[8]);
    EXPECT_EQ(Text(&v[8]), "-49.9");
    HoldUntil(&v[9], true, "250");
    Right(&v[9]);
    EXPECT_EQ(Model.limits[0].speed, 250);
    Left(&v[7], 200);
    EXPECT_EQ(Model.limits[0].servoscale, 1);
    Shot("limits/edited");
    // Revert restores exactly the record the page opened with.
    TapObj(&Limits()->revert.header);
    EXPECT_EQ(memcmp(&origin, &Model.limits[0], sizeof(origin)), 0);
    EXPECT_EQ(Text(&v[1]), "Off");
    EXPECT_EQ(SavedModel(kPlain), before);
}

TEST_F(MixerPages, FullTableRefusesOneMoreMixerAndLosesNone) {
    std::string file = "name=Full\nmixermode=Advanced\ntype=plane\n[radio]\nprotocol=ZARN\n"
                       "num_channels=12\ntx_power=150mW\n\n";
    for (int ch = 1; ch <= 9; ch++) {
        file += "[channel" + std::to_string(ch) + "]\ntemplate=complex\n";
        for (int i = 0; i < (ch < 9 ? 10 : 8); i++)
            file += "[mixer]\nsrc=AIL\ndest=Ch" + std::to_string(ch) +
                    "\nscalar=" + std::to_string(i + 1) + "\n";
        file += "\n";
    }
    sim::WriteFile("models/model5.ini", file);
    BootModel(5);
    ASSERT_EQ(UsedMixers(), NUM_MIXERS);
    std::string before = ModelFile(5);
    struct Model model_before = Model;
    OpenMixerList();
    // Channel 9 has 8 mixers; a ninth does not fit.
    OpenEditor(8);
    EXPECT_EQ(Text(&Editor()->count), "8");
    Right(&Editor()->count);
    sim::ClearConsole();
    Ok();
    EXPECT_EQ(sim::Console(), "Need 9 free mixers, but only 8 are available\n");
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL); // the edit is still there
    ASSERT_TRUE(PAGE_DialogVisible());
    Shot("mixer/no room");
    EXPECT_EQ(memcmp(&model_before, &Model, sizeof(Model)), 0);
    TapObj(&gui_objs.dialog.dialog.but1.header);
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_EQ(Text(&Editor()->count), "9");
    Left(&Editor()->count);
    // Channel 10 has none: a simple template is refused too, and the template stays none.
    Cancel();
    OpenEditor(9);
    TapUntil(&Editor()->tmpl, true, "Simple");
    Ok();
    EXPECT_TRUE(PAGE_DialogVisible());
    EXPECT_EQ(Model.templates[9], MIXERTEMPLATE_NONE);
    TapObj(&gui_objs.dialog.dialog.but1.header);
    Cancel();
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    EXPECT_EQ(memcmp(&model_before, &Model, sizeof(Model)), 0);
    // Copying channel 1 (10 mixers) over channel 9 (8) in the channel order needs 90.
    Tap(240, 15);
    ASSERT_EQ(PAGE_GetID(), PAGEID_REORDER);
    TapUntil(&Reorder()->copy, true, "Ch9");
    TapObj(&Reorder()->apply.header);
    TapObj(&Reorder()->save.header);
    EXPECT_TRUE(PAGE_DialogVisible());
    EXPECT_EQ(PAGE_GetID(), PAGEID_REORDER);
    TapObj(&gui_objs.dialog.dialog.but1.header);
    Tap(16, 15);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    EXPECT_EQ(memcmp(&model_before, &Model, sizeof(Model)), 0);
    EXPECT_EQ(SavedModel(5), before);
}

// The mixing of the shipped trainer model, built on the pages from a model without any.
TEST_F(MixerPages, RoundTripBuildsTheShippedMixingThroughThePages) {
    std::string shipped = ModelFile(kTrainer);
    size_t from = shipped.find("[channel1]"), to = shipped.find("[trim1]");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    sim::WriteFile("models/model1.ini", shipped.substr(0, from) + shipped.substr(to));
    BootModel(kTrainer, true);
    ASSERT_EQ(UsedMixers(), 0);
    OpenMixerList();
    struct Rates {
        unsigned ch;
        const char *src, *expo, *sw, *scale;
    } rates[] = {
        {0, "AIL", "25", "AIL DR1", "70"},
        {1, "ELE", "20", "ELE DR1", "70"},
        {3, "RUD", "15", "RUD DR1", "75"},
    };
    for (const Rates &r : rates) {
        SCOPED_TRACE(r.src);
        OpenEditor(r.ch);
        TapUntil(&Editor()->tmpl, true, "Expo&DR");
        TapUntil(&Editor()->src, true, r.src);
        Middle(&Editor()->curve[0]);
        ASSERT_EQ(PAGE_GetID(), PAGEID_EDITCURVE);
        TapUntil(&Curves()->value, true, r.expo);
        Ok();
        TapUntil(&Editor()->sw[0], true, r.sw);
        TapUntil(&Editor()->scale[1], false, r.scale);
        Ok();
        ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    }
    struct Simple {
        unsigned ch;
        const char *src;
    } simples[] = {{2, "THR"}, {4, "GEAR1"}};
    for (const Simple &sm : simples) {
        OpenEditor(sm.ch);
        TapUntil(&Editor()->tmpl, true, "Simple");
        TapUntil(&Editor()->src, true, sm.src);
        TapUntil(&Editor()->curve[0], false, "1-to-1");
        Ok();
    }
    // Fail-safe of channel 3.
    TapObj(&List()->name[RowOf(2)].header);
    ASSERT_EQ(PAGE_GetID(), PAGEID_EDITLIMIT);
    Middle(&Limits()->value[1]);
    HoldUntil(&Limits()->value[1], false, "-100");
    Press(EXIT);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    // Channel 6: three fixed values selected by the mix switch.
    OpenEditor(5);
    TapUntil(&Editor()->tmpl, true, "Complex");
    struct Fixed {
        const char *sw, *scale;
    } fixed[] = {{"None", "-100"}, {"MIX1", "0"}, {"MIX2", "100"}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        if (i > 0) {
            Right(&Editor()->count);
            Right(&Editor()->number);
        }
        ASSERT_EQ(Text(&Editor()->number), std::to_string(i + 1));
        TapUntil(&Editor()->src, true, "MIX0");
        TapUntil(&Editor()->sw[0], true, fixed[i].sw);
        TapUntil(&Editor()->curve[0], false, "Fixed");
        EXPECT_EQ(Text(&Editor()->src), "None"); // a fixed value has no source to choose
        HoldUntil(&Editor()->scale[0], false, fixed[i].scale);
    }
    Shot("mixer/round trip complex");
    Ok();
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    Shot("mixer/round trip list");
    EXPECT_EQ(SavedModel(kTrainer), shipped);
}

TEST_F(MixerPages, EditorLayoutsSitWhereTheyBelong) {
    BootModel(kPlain);
    OpenMixerList();
    OpenEditor(2);
    // The title row.
    EXPECT_EQ(Text(&Editor()->chan), "3-THR");
    EXPECT_GT(TextPixels(4, 10, 50, 20), 0);
    EXPECT_TRUE(SelectorAt(56, 8, 96));
    struct guiBox cancel = gui_objs.page.exitico.header.box, ok = gui_objs.page.nextico.header.box;
    EXPECT_EQ(cancel.x, 160);
    EXPECT_EQ(cancel.y, 4);
    EXPECT_EQ(cancel.width, 96);
    EXPECT_EQ(ok.x, 264);
    EXPECT_EQ(ok.y, 4);
    EXPECT_EQ(ok.width, 48);
    // Simple.
    for (int y : {60, 100, 140, 180}) {
        EXPECT_TRUE(SelectorAt(56, y, 96)) << y;
        EXPECT_GT(TextPixels(4, y, 50, 16), 0) << y;
    }
    EXPECT_TRUE(GraphAt(176, 55, 120, 150));
    Shot("mixer/simple");
    // Complex, on a source with a trim.
    TapUntil(&Editor()->tmpl, true, "Complex");
    Deselect();
    for (auto p : std::vector<std::pair<int, int>>{
             {56, 40}, {216, 40}, {56, 64}, {216, 64}, {56, 98}, {56, 122}, {56, 156}, {56, 180}})
        EXPECT_TRUE(SelectorAt(p.first, p.second, 96)) << p.first << ", " << p.second;
    for (auto p : std::vector<std::pair<int, int>>{
             {4, 40}, {164, 40}, {4, 64}, {164, 64}, {4, 98}, {4, 122}, {4, 156}, {4, 180}})
        EXPECT_GT(TextPixels(p.first, p.second, 50, 16), 0) << p.first << ", " << p.second;
    u32 outline = Rgb(Display.bargraph.outline_color);
    EXPECT_EQ(sim::Pixel(164, 86), outline);
    EXPECT_EQ(sim::Pixel(173, 235), outline);
    EXPECT_NE(sim::Pixel(174, 160), outline);
    EXPECT_TRUE(GraphAt(192, 86, 120, 150));
    struct guiBox trim = Editor()->trim.header.box;
    EXPECT_EQ(trim.x, 56);
    EXPECT_EQ(trim.y, 214);
    EXPECT_FALSE(OBJ_IS_HIDDEN(&Editor()->trim.header));
    EXPECT_EQ(Text(&Editor()->trim), "Trim");
    Shot("mixer/complex");
    TapObj(&Editor()->trim.header);
    EXPECT_EQ(Text(&Editor()->trim), "No Trim");
    EXPECT_FALSE(State()->mixer[0].flags & MIXER_APPLY_TRIM);
    // A source without a trim hides the button.
    TapUntil(&Editor()->src, true, "GEAR0");
    EXPECT_TRUE(OBJ_IS_HIDDEN(&Editor()->trim.header));
    Cancel();
    // Expo and dual rate with a mid rate.
    OpenEditor(0);
    TapUntil(&Editor()->tmpl, true, "Expo&DR");
    TapUntil(&Editor()->sw[0], true, "AIL DR1");
    Deselect();
    for (auto p : std::vector<std::pair<int, int>>{{4, 48}, {112, 48}, {216, 48}, {4, 96}})
        EXPECT_TRUE(SelectorAt(p.first, p.second, 96)) << p.first << ", " << p.second;
    EXPECT_TRUE(SelectorAt(36, 120, 64));
    EXPECT_TRUE(SelectorAt(112, 120, 96));
    EXPECT_FALSE(SelectorAt(216, 120, 96)); // no low rate
    EXPECT_EQ(Editor()->rate[0].header.box.x, 112);
    EXPECT_EQ(Editor()->rate[0].header.box.y, 72);
    EXPECT_EQ(Text(&Editor()->linked[0]), "Linked");
    EXPECT_GT(TextPixels(112, 96, 96, 16), 0);
    EXPECT_TRUE(GraphAt(14, 140, 77, 96));
    EXPECT_TRUE(GraphAt(122, 140, 77, 96));
    EXPECT_GT(TextPixels(4, 122, 32, 16), 0); // the scale label before the narrow selector
    Shot("mixer/expo");
}

TEST_F(MixerPages, PreviewsFollowTheInputsAndRedrawOnlyWhenOneMoved) {
    BootModel(kPlain);
    OpenMixerList();
    OpenEditor(0);
    TapUntil(&Editor()->tmpl, true, "Complex");
    sim::SetInput(INP_ELEVATOR, 5000);
    sim::Advance(300);
    // The marked point at x = 5000: column 176 + 15000 * 120 / 20001, row 205 - 17500 * 150 /
    // 25001 on the complex graph at (192, 86).
    int px = 192 + 15000 * 120 / 20001, py = 86 + 150 - 17500 * 150 / 25001;
    EXPECT_GE(Count(px - 2, py - 2, 5, 5, Display.xygraph.point_color), 20);
    // The bar: 50 % fills (15000 * 148 / 20000) rows of its inner 8 x 148 pixels.
    EXPECT_EQ(Count(165, 87, 8, 148, Display.bargraph.fg_color_pos), 111 * 8);
    u32 drawn = sim::PixelsDrawn();
    sim::Advance(500);
    EXPECT_EQ(sim::PixelsDrawn(), drawn);
    sim::SetInput(INP_ELEVATOR, 5100); // not more than the threshold
    sim::Advance(300);
    EXPECT_EQ(sim::PixelsDrawn(), drawn);
    sim::SetInput(INP_ELEVATOR, -5000);
    sim::Advance(300);
    EXPECT_GT(sim::PixelsDrawn(), drawn);
    EXPECT_EQ(Count(165, 87, 8, 148, Display.bargraph.fg_color_neg), 37 * 8);
    // The working mixers drive the bar before OK: scale 50 halves it.
    TapUntil(&Editor()->scale[0], false, "50");
    sim::Advance(200);
    EXPECT_EQ(Count(165, 87, 8, 148, Display.bargraph.fg_color_neg), 55 * 8);
    EXPECT_EQ(Channels[0], -5000);
}

TEST_F(MixerPages, TouchingAResponseGraphOpensTheCurveEditorOnlyInside) {
    BootModel(kTrainer);
    OpenMixerList();
    OpenEditor(0);
    struct Model before = Model;
    // Around the base graph at (14, 140), 77 x 96; the mid rate's curve is linked.
    for (auto p : std::vector<std::pair<int, int>>{{13, 180}, {91, 180}, {50, 139}, {50, 236}})
        Tap(p.first, p.second);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
    Tap(130, 180); // the linked mid rate
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
    // The corner of the box opens it, once the pen is lifted; the held touch edits nothing.
    sim::Touch(90, 235);
    sim::Advance(1000);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
    sim::Release();
    sim::Advance(300);
    ASSERT_EQ(PAGE_GetID(), PAGEID_EDITCURVE);
    EXPECT_EQ(State()->edit.curveptr, &State()->mixer[0].curve);
    EXPECT_EQ(Text(&Curves()->value), "25");
    Cancel();
    Cancel();
    EXPECT_EQ(memcmp(&before, &Model, sizeof(Model)), 0);
    // A 1-to-1 curve has nothing to edit.
    OpenEditor(2);
    Tap(236, 130);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
}

TEST_F(MixerPages, SelectorsStayInRange) {
    BootModel(kPlain);
    OpenMixerList();
    OpenEditor(0);
    TapUntil(&Editor()->tmpl, true, "Complex");
    struct Case {
        guiTextSelect_t *sel;
        const char *low, *high;
    } cases[] = {
        {&Editor()->scale[0], "-125", "125"},
        {&Editor()->offset, "-125", "125"},
        {&Editor()->mux, "replace", "delay"},
        {&Editor()->count, "1", "10"},
        {&Editor()->src, "None", "PPM8"},
        {&Editor()->sw[0], "None", "PPM8"},
        {&Editor()->curve[0], "1-to-1", "13 Point"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.low);
        HoldUntil(c.sel, true, c.high, 40000);
        Right(c.sel);
        Hold(c.sel, true, 900);
        EXPECT_EQ(Text(c.sel), c.high);
        HoldUntil(c.sel, false, c.low, 40000);
        Left(c.sel);
        Hold(c.sel, false, 900);
        EXPECT_EQ(Text(c.sel), c.low);
    }
    EXPECT_EQ(State()->mixer[0].scalar, -125);
    EXPECT_EQ(State()->mixer[0].flags & 0x0F, MUX_REPLACE);
    // The mixer number: 1 ... count, with the buttons too.
    TapUntil(&Editor()->count, true, "4");
    GUI_SetSelected(&Editor()->number.header);
    for (int i = 0; i < 6; i++)
        Press(RIGHT);
    EXPECT_EQ(Text(&Editor()->number), "4");
    for (int i = 0; i < 6; i++)
        Press(LEFT);
    EXPECT_EQ(Text(&Editor()->number), "1");
    Cancel();
}

// Every text of these pages, in every shipped language, in the font and the room it is drawn in.
TEST_F(MixerPages, TextsFitTheirBoxesInEveryLanguage) {
    BootModel(kPlain);
    struct Fit {
        int style;
        int room;
        std::vector<const char *> texts;
    } fits[] = {
        {FONT_DEFAULT, 51, {"Src", "Curve", "Offset", "Mixers", "Switch", "Page", "Mux"}},
        {FONT_DEFAULT, 96, {"Src", "Switch1", "Switch2", "High-Rate", "Linked"}},
        {FONT_DEFAULT,
         119,
         {"Reverse", "Fail-safe", "Safety", "Safe Val", "Min Limit", "Max Limit", "Subtrim",
          "Speed"}},
        {FONT_DEFAULT, 103, {"Smooth", "Point", "Pos/Neg", "Value"}},
        {FONT_BUTTON,
         90,
         {"Mid-Rate", "Low-Rate", "Trim", "No Trim", "Move Up", "Move Down", "Copy To", "Insert",
          "Remove", "Save", "Revert", "Cancel"}},
        {FONT_BUTTON,
         58,
         {"None", "Simple", "Expo&DR", "Complex", "Cyclic1", "Cyclic2", "Cyclic3"}},
        {FONT_TEXTSEL, 62, {"replace",  "mult",     "add",       "max",      "min",     "delay",
                            "Reversed", "Normal",   "Symmetric", "Pos",      "Neg",     "Yes",
                            "No",       "None",     "New",       "Simple",   "Expo&DR", "Complex",
                            "Cyclic1",  "Cyclic2",  "Cyclic3",   "13 Point", "1-to-1",  "Fixed",
                            "Min/Max",  "Zero/Max", "ABSVAL"}},
    };
    std::vector<std::string> languages = {"English"};
    for (const std::string &file : LanguageFiles()) {
        std::string text = sim::ReadFile("language/" + file);
        languages.push_back(text.substr(0, text.find('\n')));
    }
    ASSERT_EQ(languages.size(), 4u);
    char buf[400];
    for (const std::string &language : languages) {
        SCOPED_TRACE(language);
        CONFIG_ReadLang((u8)LanguageIndex(language));
        for (const Fit &f : fits) {
            for (const char *t : f.texts)
                EXPECT_LE(TextWidth(f.style, _tr(t)), f.room) << t << ": " << _tr(t);
        }
        tfp_snprintf(buf, sizeof(buf), _tr("Scale%s"), "");
        EXPECT_LE(TextWidth(FONT_DEFAULT, buf), 31) << buf; // before the narrow expo selector
        for (const char *sign : {"-", "+"}) {
            tfp_snprintf(buf, sizeof(buf), _tr("Scale%s"), sign);
            EXPECT_LE(TextWidth(FONT_DEFAULT, buf), 119) << buf;
        }
        tfp_snprintf(buf, sizeof(buf), "%s-%s", _tr("CYC"), _tr("COL"));
        EXPECT_LE(TextWidth(FONT_DEFAULT, buf), 62) << buf;
        tfp_snprintf(buf, sizeof(buf), "%s %d", _tr("Mixer"), 10);
        EXPECT_LE(TextWidth(FONT_DEFAULT, buf), 182) << buf; // the reorder list
        tfp_snprintf(buf, sizeof(buf), _tr("EXPO %d"), -100);
        EXPECT_LE(TextWidth(FONT_TEXTSEL, buf), 62) << buf;
        tfp_snprintf(buf, sizeof(buf),
                     _tr("Need %d free mixers, but only %d\nare available.\nNothing was changed."),
                     10, 88);
        EXPECT_LE(TextWidth(FONT_DIALOGBODY, buf), 280) << buf;
        if (language != "English") {
            std::string lang = language;
            OpenMixerList();
            Shot("language " + lang + "/mixer list");
            OpenEditor(0);
            TapUntil(&Editor()->tmpl, true, _tr("Complex"));
            Shot("language " + lang + "/complex");
            TapUntil(&Editor()->tmpl, false, _tr("Expo&DR"));
            char sw[16];
            TapUntil(&Editor()->sw[0], true, INPUT_SourceName(sw, sizeof(sw), INP_AIL_DR1));
            Shot("language " + lang + "/expo");
            Cancel();
            TapObj(&List()->name[0].header);
            Shot("language " + lang + "/limits");
            LongPress(EXIT);
        }
    }
}

// A stick or switch moved while a source selector holds the selection becomes its source.
TEST_F(MixerPages, MovingAnInputSelectsIt) {
    BootModel(kPlain);
    OpenMixerList();
    OpenEditor(2);
    GUI_SetSelected(&Editor()->src.header);
    sim::Advance(200);
    sim::SetInput(INP_GEAR0, -10000);
    sim::SetInput(INP_GEAR1, 10000);
    sim::Advance(300);
    EXPECT_EQ(Text(&Editor()->src), "GEAR1");
    EXPECT_EQ(State()->mixer[0].src, INP_GEAR1);
    sim::SetInput(INP_ELEVATOR, 8000);
    sim::Advance(300);
    EXPECT_EQ(Text(&Editor()->src), "ELE");
    Ok();
    EXPECT_EQ(MixersOf(2)[0].src, INP_ELEVATOR);
    // The safety switch of the limit editor likewise; its inversion is kept.
    TapObj(&List()->name[RowOf(2)].header);
    ASSERT_EQ(PAGE_GetID(), PAGEID_EDITLIMIT);
    Right(&Limits()->value[2]);
    Middle(&Limits()->value[2]);
    EXPECT_EQ(Text(&Limits()->value[2]), "!AIL");
    sim::SetInput(INP_GEAR1, -10000);
    sim::SetInput(INP_GEAR0, 10000);
    sim::Advance(300);
    EXPECT_EQ(Text(&Limits()->value[2]), "!GEAR0");
    EXPECT_EQ(Model.limits[2].safetysw, INP_GEAR0 | 0x80);
    EXPECT_TRUE(GUI_IsTextSelectEnabled(&Limits()->value[3].header)); // a switch is set
}

TEST_F(MixerPages, ChannelMonitorIconAndInvertedSourceMirrorsTheCurveGraph) {
    BootModel(kPlain);
    OpenMixerList();
    Tap(208, 15);
    EXPECT_EQ(PAGE_GetID(), PAGEID_CHANMON);
    Press(EXIT);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    OpenEditor(0);
    Middle(&Editor()->src); // inverts the source
    EXPECT_EQ(Text(&Editor()->src), "!ELE");
    TapUntil(&Editor()->curve[0], true, "5 Point");
    Middle(&Editor()->curve[0]);
    ASSERT_EQ(PAGE_GetID(), PAGEID_EDITCURVE);
    EXPECT_EQ(State()->edit.reverse, 1);
    // The graph is mirrored: the touch at x = 2600 is the input -2600, nearest to index 1.
    Tap(112 + 126, 36 + 49);
    EXPECT_EQ(State()->edit.pointnum, 1);
    EXPECT_EQ(State()->edit.curve.points[1], 50);
    Ok();
    // The response graph of the editor is mirrored the same way: at x = -5000 (the curve's
    // input 5000, point 4 of 0) it shows 0, at x = 5000 the point set to 50.
    EXPECT_EQ(Editor()->graph[0].CallBack(-5000, Editor()->graph[0].cb_data), 0);
    EXPECT_EQ(Editor()->graph[0].CallBack(5000, Editor()->graph[0].cb_data), 5000);
    Ok();
    // The stick at 5000 is the curve's input -5000 (point 2 of 5, at 50 %).
    sim::SetInput(INP_ELEVATOR, 5000);
    sim::Advance(100);
    EXPECT_EQ(Channels[0], 5000);
    sim::SetInput(INP_ELEVATOR, -5000);
    sim::Advance(100);
    EXPECT_EQ(Channels[0], 0);
}

} // namespace
