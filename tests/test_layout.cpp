/*
 * Follows page layouts from text file to the packed elements in Model.pagecfg2 and back. The
 * fixture writes a small model and a default layout, then reads the model. A test passes lines to
 * Read, which loads them through CONFIG_ReadLayout and returns the slots unpacked by Decode;
 * Written saves the model and returns its layout section. Model, the console and the simulated
 * files are shared between these steps, and each Read replaces the elements of the one before.
 */
#include "sim_fixture.h"
#include "config/language.h"
#include "config/model.h"
#include "inputs.h"
#include "pages/320x240x16/pages.h"
#include "protocol/protocol.h"

#include <random>
#include <string>
#include <vector>

namespace {

// An element unpacked to plain integers, so that expected values can be written as lists and
// compared field by field. GoogleTest prints both sides of a failed comparison through the output
// operator below.
struct Elem {
    unsigned x, y, type, src, extra0, extra1, extra2;
    bool operator==(const Elem &o) const {
        return x == o.x && y == o.y && type == o.type && src == o.src && extra0 == o.extra0 &&
               extra1 == o.extra1 && extra2 == o.extra2;
    }
};

std::ostream &operator<<(std::ostream &os, const Elem &e) {
    return os << "{" << e.x << "," << e.y << " type " << e.type << " src " << e.src << " extra "
              << e.extra0 << "," << e.extra1 << "," << e.extra2 << "}";
}

// The three blob bytes form a 24-bit number, lowest byte first: x in bits 0-8, y in bits 9-17,
// type in bits 18-21. A bar at (60, 148) is 60 | 148 << 9 | 3 << 18 = 0xD283C, stored as 3C 28 0D.
Elem Decode(const struct elem &e) {
    unsigned w = e.blob[0] | e.blob[1] << 8 | e.blob[2] << 16;
    return {w & 0x1FF,  (w >> 9) & 0x1FF, (w >> 18) & 0xF, e.src,
            e.extra[0], e.extra[1],       e.extra[2]};
}

// The elements in use, up to the first free slot.
std::vector<Elem> Elements() {
    std::vector<Elem> list;
    for (const struct elem &e : Model.pagecfg2.elem) {
        Elem d = Decode(e);
        // Coordinates (0, 0) mark a free slot, so no element can sit there, and one stored behind
        // such a gap would not be listed.
        if (!d.x && !d.y) break;
        list.push_back(d);
    }
    return list;
}

// The position in this list is the number held in the type bits, from SMALLBOX = 0 to TXPOWER = 8,
// so the order must not change.
enum { SMALLBOX, BIGBOX, TOGGLE, BAR, VTRIM, HTRIM, MODELICO, BATTERY, TXPOWER };

class Layout : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::MakeFileSystem();
        ASSERT_TRUE(FS_Mount(NULL, NULL));
        Transmitter.module_enable[CYRF6936].port = 0xAAAAAAAA;
        // The native protocol's telemetry names are in force.
        sim::WriteFile("models/model1.ini", "name=L\n[radio]\nprotocol=ZARN\n");
        // The model file has no layout section, so CONFIG_ReadModel takes its elements from this
        // file. Both files must be there before the read.
        sim::WriteFile("layout/default.ini", "[gui-320x240]\nModel=1,1\n");
        CONFIG_ReadModel(1);
        sim::ClearConsole();
    }
    // Reads a layout file with the given lines.
    std::vector<Elem> Read(const std::string &lines, const char *section = "[gui-320x240]\n") {
        sim::WriteFile("layout/test.ini", section + lines);
        sim::ClearConsole();
        // EXPECT and not ASSERT, because ASSERT macros return without a value and need a void
        // function. After a failed read the elements loaded so far are still returned.
        EXPECT_EQ(CONFIG_ReadLayout("layout/test.ini"), 1);
        return Elements();
    }
    // The layout section as the model file holds it.
    std::string Written() {
        // Saving replaces models/model1.ini, so a later CONFIG_ReadModel(1) gets the layout that
        // was just written.
        EXPECT_TRUE(CONFIG_WriteModel(1));
        std::string file = sim::ReadFile("models/model1.ini");
        // The header and its line feed are 14 characters. What follows is returned up to the end
        // of the file, which relies on the layout being the last section written.
        return file.substr(file.find("[gui-320x240]\n") + 14);
    }
};

TEST_F(Layout, EveryKindReadsAndIsWrittenBack) {
    const std::string lines = "Small-box=1,40,Timer2\n"
                              "Big-box=511,511,TelemV1\n"
                              "Small-box=20,60,TelemRPM2\n"
                              "Big-box=20,80,Ch1\n"
                              "Small-box=20,100,Virt10\n"
                              "Small-box=20,120,None\n"
                              "Toggle=144,44,5,6,0,GEAR\n"
                              "Toggle=144,96,64,65,66,FMODE\n"
                              "Toggle=10,10,1,2,3,Ch3\n"
                              "Bargraph=60,148,Ch3\n"
                              "Bargraph=70,148,Virt10\n"
                              "V-trim=4,56,1\n"
                              "H-trim=20,214,10\n"
                              "Model=112,60\n"
                              "Battery=270,10\n"
                              "TxPower=225,4\n";
    // A source number depends on the kind of element. Virt10 is 84 in a box but 22 in a bar, and
    // Ch3 is 3 in a bar but 21 in a toggle, where channels are counted among the inputs. The
    // coordinates 511 are the largest that nine bits hold.
    std::vector<Elem> expected = {
        {1, 40, SMALLBOX, 2, 0, 0, 0},    {511, 511, BIGBOX, 5, 0, 0, 0},
        {20, 60, SMALLBOX, 13, 0, 0, 0},  {20, 80, BIGBOX, 63, 0, 0, 0},
        {20, 100, SMALLBOX, 84, 0, 0, 0}, {20, 120, SMALLBOX, 0, 0, 0, 0},
        {144, 44, TOGGLE, 11, 5, 6, 0},   {144, 96, TOGGLE, 16, 64, 65, 66},
        {10, 10, TOGGLE, 21, 1, 2, 3},    {60, 148, BAR, 3, 0, 0, 0},
        {70, 148, BAR, 22, 0, 0, 0},      {4, 56, VTRIM, 1, 0, 0, 0},
        {20, 214, HTRIM, 10, 0, 0, 0},    {112, 60, MODELICO, 0, 0, 0, 0},
        {270, 10, BATTERY, 0, 0, 0, 0},   {225, 4, TXPOWER, 0, 0, 0, 0},
    };
    EXPECT_EQ(Read(lines), expected);
    EXPECT_EQ(sim::Console(), "");
    EXPECT_EQ(Written(), lines);
    // And the written section reads back to the same elements.
    sim::ClearConsole();
    CONFIG_ReadModel(1);
    EXPECT_EQ(sim::Console(), "");
    EXPECT_EQ(Elements(), expected);
}

TEST_F(Layout, BoxSources) {
    // Boxes count timers from 1, telemetry from 5, channels from 63 and virtual channels from 75,
    // so Ch12 is 63 + 11 = 74. Upper and lower case are equal. A known input that a box cannot
    // show gives 0 silently, while an unknown word gives 0 and a message; the element is kept in
    // both cases.
    const struct {
        const char *name;
        unsigned src;
        const char *console;
    } cases[] = {
        {"Timer1", 1, ""},  {"timer4", 4, ""},
        {"TelemV1", 5, ""}, {"TelemRPM2", 13, ""},
        {"Ch1", 63, ""},    {"ch12", 74, ""},
        {"Virt1", 75, ""},  {"Virt10", 84, ""},
        {"GEAR0", 0, ""},   {"PPM1", 0, ""},
        {"AIL", 0, ""},     {"!Ch1", 0, ""},
        {"", 0, ""},        {"Bogus", 0, "gui-320x240: Could not parse Source Bogus\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Elem> e = Read(std::string("Small-box=30,40,") + c.name + "\n");
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].src, c.src);
        EXPECT_EQ(sim::Console(), c.console);
    }
}

TEST_F(Layout, BarSourcesAreChannels) {
    // Bars count the 12 channels from 1 and the virtual channels after them, so Virt1 is 13.
    // Inputs such as ELE or PPM2 give 0 without a message.
    EXPECT_EQ(Read("Bargraph=10,40,Ch3\n")[0].src, 3u);
    EXPECT_EQ(Written(), "Bargraph=10,40,Ch3\n");
    EXPECT_EQ(Read("Bargraph=10,40,ELE\n")[0].src, 0u);
    EXPECT_EQ(Read("Bargraph=10,40,Virt1\n")[0].src, 13u);
    EXPECT_EQ(Read("Bargraph=10,40,PPM2\n")[0].src, 0u);
    EXPECT_EQ(sim::Console(), "");
}

// Elements with the wrong count of numbers are dropped; only too few coordinates are reported.
TEST_F(Layout, MalformedElementsAreDropped) {
    // A toggle needs five numbers before its name, and boxes and bars just the two coordinates.
    // The first three lines break this and vanish silently.
    const struct {
        const char *line;
        const char *console;
    } cases[] = {
        {"Toggle=10,40,1,2,GEAR\n", ""},
        {"Small-box=10,40,5,Timer1\n", ""},
        {"Bargraph=10,40,5,Ch1\n", ""},
        {"Big-box=10\n", "Could not parse coordinates from Big-box=10\n"},
        {"Model=x,y\n", "Could not parse coordinates from Model=x,y\n"},
        {"Wheel=10,40\n", ""},
        {"Model=0,0\n", ""},
        {"Model=512,1024\n", ""}, // cut to 9 bits, both are 0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(Read(c.line).empty());
        EXPECT_EQ(sim::Console(), c.console);
    }
    // Nothing of an element at (0, 0) is left in its slot.
    Read("H-trim=512,0,7\n");
    // 512 needs a tenth bit and is cut to 0, which puts the element at (0, 0). Its type must be
    // wiped as well: HTRIM, 5 << 18, would otherwise leave 20 in the third byte.
    for (u8 byte : Model.pagecfg2.elem[0].blob)
        EXPECT_EQ(byte, 0);
    EXPECT_EQ(Model.pagecfg2.elem[0].src, 0);
    // Numbers beyond the fifth are no switch name.
    EXPECT_EQ(Read("Toggle=10,40,1,2,3,4,GEAR\n"),
              (std::vector<Elem>{{10, 40, TOGGLE, 0, 1, 2, 3}}));
    // A free slot left by an element at (0, 0) is taken by the next one.
    std::vector<Elem> e = Read("Model=0,0\nBattery=3,4\n");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, (unsigned)BATTERY);
}

TEST_F(Layout, TrimsAndPicturesTakeTheirExtraNumbers) {
    // The third number of a trim becomes its source and the next two go to extra1 and extra2.
    // Model and battery put their numbers into the extras from extra0 on. Numbers left out count
    // as 0.
    std::vector<Elem> expected = {
        {4, 56, VTRIM, 2, 0, 7, 8},
        {5, 56, HTRIM, 0, 0, 0, 0},
        {112, 60, MODELICO, 0, 3, 4, 5},
        {6, 7, BATTERY, 0, 9, 0, 0},
    };
    EXPECT_EQ(Read("V-trim=4,56,2,7,8\nH-trim=5,56\nModel=112,60,3,4,5\nBattery=6,7,9\n"),
              expected);
    // Of these numbers only the source of a trim reaches the file, so the extras are lost once the
    // model is saved and read again. A source left out comes back as an explicit 0.
    EXPECT_EQ(Written(), "V-trim=4,56,2\nH-trim=5,56,0\nModel=112,60\nBattery=6,7\n");
}

TEST_F(Layout, ToggleNames) {
    // Names match without regard to case, an underscore stands for a space, and a leading "!"
    // inverts. An unknown or empty name gives source 0 without a message, unlike an unknown word
    // in a box, and is written as "None".
    std::vector<Elem> e = Read("Toggle=1,40,1,2,3,GEAR\nToggle=2,40,1,2,3,mix\n"
                               "Toggle=3,40,1,2,3,!RUD_DR\nToggle=4,40,1,2,3,Nope\n"
                               "Toggle=5,40,1,2,3,\n");
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].src, (unsigned)INP_GEAR0);
    EXPECT_EQ(e[1].src, (unsigned)INP_MIX0);
    EXPECT_EQ(e[2].src, (unsigned)(INP_RUD_DR0 | INPUT_SOURCE_INVERT));
    EXPECT_EQ(e[3].src, 0u);
    EXPECT_EQ(e[4].src, 0u);
    EXPECT_EQ(sim::Console(), "");
    // A two-position switch has no third icon.
    EXPECT_EQ(Written(), "Toggle=1,40,1,2,0,GEAR\nToggle=2,40,1,2,3,MIX\n"
                         "Toggle=3,40,1,2,0,!RUD DR\nToggle=4,40,1,2,3,None\n"
                         "Toggle=5,40,1,2,3,None\n");
}

TEST_F(Layout, AtMost27Elements) {
    std::string lines;
    for (int i = 1; i <= 30; i++)
        lines += "Small-box=" + std::to_string(i) + ",40,Timer1\n";
    std::vector<Elem> e = Read(lines);
    ASSERT_EQ(e.size(), (size_t)NUM_ELEMS);
    EXPECT_EQ(e[26].x, 27u);
    std::string message = "No free element available (max = 27)\n";
    EXPECT_EQ(sim::Console(), message + message + message);
}

TEST_F(Layout, QuickPages) {
    // Numbers 1 to 4 go to entries 0 to 3. A key without a number is refused like number 5, and an
    // unknown page leaves its entry at 0.
    Read("quickpage5=Timers\nQuickPage1=No such page\nquickpage=Timers\n");
    EXPECT_EQ(sim::Console(), "gui-320x240: Only 4 quickpages are supported\n"
                              "gui-320x240: Unknown page 'No such page' for quickpage1\n"
                              "gui-320x240: Only 4 quickpages are supported\n");
    EXPECT_EQ(Model.pagecfg2.quickpage[0], 0);
    // Quick pages are read in any section, by page name, first match from page 0.
    Read("quickpage2=Timers\nquickpage4=channel_MONITOR\nquickpage3=Main page\n", "[other]\n");
    EXPECT_EQ(sim::Console(), "");
    EXPECT_EQ(Model.pagecfg2.quickpage[1], 21);
    // "Main page" does match, but it is page 0, the same value as an unused entry. That is why it
    // is missing from the written lines below.
    EXPECT_EQ(Model.pagecfg2.quickpage[2], 0);
    EXPECT_EQ(Model.pagecfg2.quickpage[3], 27);
    // An entry of 0 is no quick page and is not written.
    EXPECT_EQ(Written(), "quickpage2=Timers\nquickpage4=Channel monitor\n");
    // A name that matches nothing leaves the entry as it was.
    sim::WriteFile("layout/more.ini", "quickpage2=Nowhere\n");
    // Running the handler directly skips the clearing done by CONFIG_ReadLayout, so the entry set
    // by the previous Read is still there to be kept.
    CONFIG_IniParse("layout/more.ini", layout_ini_handler, &Model);
    EXPECT_EQ(Model.pagecfg2.quickpage[1], 21);
}

TEST_F(Layout, LayoutFiles) {
    // Keys outside the layout section are ignored.
    EXPECT_TRUE(Read("Model=10,40\n", "[gui-other]\n").empty());
    EXPECT_TRUE(Read("[radio]\nModel=10,40\n", "").empty());
    EXPECT_EQ(sim::Console(), "");

    // Reading clears what was there; a missing file leaves nothing.
    Read("Model=10,40\n");
    sim::ClearConsole();
    EXPECT_EQ(CONFIG_ReadLayout("layout/none.ini"), 0);
    EXPECT_EQ(sim::Console(), "Failed to parse Layout file: layout/none.ini\n");
    EXPECT_TRUE(Elements().empty());

    // A malformed line is reported; what came before and after it is kept.
    sim::WriteFile("layout/bad.ini", "[gui-320x240]\nModel=10,40\nno separator\nBattery=1,2\n");
    sim::ClearConsole();
    // The result is 0 as for a missing file, yet here the elements around the bad line have been
    // loaded. A caller cannot take 0 to mean an empty layout.
    EXPECT_EQ(CONFIG_ReadLayout("layout/bad.ini"), 0);
    EXPECT_EQ(sim::Console(), "Failed to parse Layout file: layout/bad.ini\n");
    EXPECT_EQ(Elements().size(), 2u);

    // A model file can be read as a layout: only its layout section counts.
    sim::WriteFile("models/model2.ini", "name=Other\n[channel1]\nmax=10\n[gui-320x240]\n"
                                        "TxPower=100,100\n");
    EXPECT_EQ(CONFIG_ReadLayout("models/model2.ini"), 1);
    ASSERT_EQ(Elements().size(), 1u);
    EXPECT_EQ(Elements()[0].type, (unsigned)TXPOWER);
    // The name of the other model is not taken over. The model in memory counts as changed, since
    // its layout no longer matches the saved file.
    EXPECT_STREQ(Model.name, "L");
    EXPECT_TRUE(CONFIG_IsModelChanged());
}

TEST_F(Layout, ModelWithoutElementsGetsTheDefaultLayout) {
    // This element comes from layout/default.ini. One element of the model's own is enough to keep
    // the default out entirely; the two are not merged.
    EXPECT_EQ(Elements(), (std::vector<Elem>{{1, 1, MODELICO, 0, 0, 0, 0}}));
    sim::WriteFile("models/model1.ini", "name=L\n[gui-320x240]\nBattery=9,9\n");
    CONFIG_ReadModel(1);
    EXPECT_EQ(Elements(), (std::vector<Elem>{{9, 9, BATTERY, 0, 0, 0, 0}}));
}

// Cut anywhere, filled with noise or with overlong lines, a layout reads without harm and its
// elements stay packed.
TEST_F(Layout, DamagedFilesLoad) {
    const std::string full = "[gui-320x240]\nBig-box=20,40,Timer1\nToggle=144,44,5,6,0,GEAR\n"
                             "Small-box=20,90,TelemV1\nBargraph=60,148,Ch1\nV-trim=4,56,1\n"
                             "H-trim=20,214,3\nModel=112,60\nBattery=1,2\nquickpage1=Timers\n";
    // An ASSERT inside the lambda returns from the lambda only, so the remaining inputs are still
    // tried after a failure. Packed means that each slot behind the first free one is free too.
    auto check = [&](const std::string &text) {
        sim::WriteFile("layout/test.ini", text);
        CONFIG_ReadLayout("layout/test.ini");
        size_t used = Elements().size();
        for (size_t i = used; i < NUM_ELEMS; i++)
            ASSERT_EQ(Decode(Model.pagecfg2.elem[i]).x | Decode(Model.pagecfg2.elem[i]).y, 0u);
        // Four type bits could hold up to 15, so this shows that damaged input does not produce a
        // type beyond the last known one.
        for (const Elem &e : Elements())
            ASSERT_LE(e.type, (unsigned)TXPOWER);
    };
    // Runs from the empty file up to and including the whole text, so each line is also cut inside
    // its key, its numbers and its name.
    for (size_t cut = 0; cut <= full.size(); cut++)
        check(full.substr(0, cut));
    std::mt19937 rng(3);
    for (int round = 0; round < 300; round++) {
        // Each round starts from the intact text and overwrites up to eight bytes; fewer if a
        // position is drawn twice. The fixed seed makes a failing round repeatable.
        std::string text = full;
        for (int k = 0; k < 8; k++)
            text[rng() % text.size()] = (char)(rng() % 256);
        check(text);
    }
    // The digits exceed the range of any integer type, and the names are far longer than a real
    // source or page name.
    check("[gui-320x240]\nSmall-box=" + std::string(3000, '1') + "," + std::string(500, '-') + "," +
          std::string(2000, 'T') + "\nToggle=1,2,3,4,5," + std::string(4000, 'G') +
          "\nquickpage1=" + std::string(1000, 'q') + "\n");
}

TEST_F(Layout, CreateElementPacksNineBitCoordinates) {
    struct elem e;
    // The order is x, y, three extras, source. Nine bits turn 513 into 1 and -1 into 511, and an
    // extra is one byte, so 300 becomes 44.
    s16 data[6] = {513, -1, 7, 8, 300, 42};
    create_element(&e, TOGGLE, data);
    EXPECT_EQ(Decode(e), (Elem{1, 511, TOGGLE, 42, 7, 8, 300 & 0xFF}));
    // The element was not initialised, so create_element has to set bits 22 and 23 itself.
    EXPECT_EQ(e.blob[2] >> 6, 0); // the top bits stay clear
}

} // namespace
