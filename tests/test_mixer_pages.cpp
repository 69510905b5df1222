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
        sim::WriteFile("tx.ini",
                       "current_model=" + std::to_string(model) + "\nmode=1\nsplash_delay=0\n");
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

// Lines of a text.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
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
    // Done, as a touch of its key gives it.
    strcpy(List()->virtname, "Pitch");
    List()->keyboard.CallBack(&List()->keyboard.header, List()->keyboard.cb_data);
    sim::Advance(300);
    EXPECT_STREQ(Model.virtname[1], "Pitch");
    row = RowOf(13);
    EXPECT_EQ(Text(&List()->name[row]), "Pitch");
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

} // namespace
