/*
 * Exercises the reading and writing of model, template and layout files by feeding text to the
 * configuration code and then looking at three things: the global Model record, the console output
 * and the files left on disk. A fixture builds a fresh simulated file system, mounts it and fits
 * the radio modules. Its helpers then carry text into Model with Load and back out to a file with
 * Save. Model and the console are shared state, so tests clear the console just before the call
 * whose messages they compare. A second fixture replaces the small test setup with copies of the
 * shipped files and checks that these come back byte for byte. The last test feeds damaged input
 * and checks the invariants of the record.
 */
#include "sim_fixture.h"
#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "datalog.h"
#include "inputs.h"
#include "protocol/protocol.h"

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Goes up two levels from this source file, from tests/ to the project root, and down into the
// shipped files. The result is as absolute or relative as the path the compiler was given, so with
// a relative one the tests must run from the directory the build used.
fs::path Shipped() {
    return fs::path(__FILE__).parent_path().parent_path() / "filesystem" / "zarn8";
}

// Binary mode keeps line endings as they are, which the byte for byte comparisons with saved files
// need. A file that can't be opened gives an empty string instead of an error.
std::string Text(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Written as the default layout by the fixture, and what a model without a layout section of its
// own ends up with. Tests recognise it by the 10 in its first element and by Timer1, source 1, in
// its second.
const char *const kLayout = "[gui-320x240]\nModel=10,40\nBig-box=150,40,Timer1\n";

// Every transceiver fitted, each with a power amplifier, so that any protocol loads.
void FitAllModules() {
    // Relies on the module constants from CYRF6936 to NRF24L01 being consecutive; the last one is
    // included.
    for (int i = CYRF6936; i <= NRF24L01; i++) {
        Transmitter.module_enable[i].port = 0xAAAAAAAA;
        // One bit per module, so that no two of them share a pin on the same port.
        Transmitter.module_enable[i].pin = (u16)(1 << i);
    }
    Transmitter.module_poweramp = 0x0F;
}

// Matches whole lines: the added newline in front lets the first line match, and the newline at
// the end keeps "max=1" from matching "max=110". A last line without a newline is not found.
bool HasLine(const std::string &file, const std::string &line) {
    return ("\n" + file).find("\n" + line + "\n") != std::string::npos;
}

// Blank lines are kept as empty strings, while the newline that ends the text adds no extra entry.
// An empty text gives an empty vector, so callers that take element 0 need a file with content.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A set, so two listings compare equal whatever order the directory is walked in. The failed save
// test uses it to spot a temporary file left behind.
std::set<std::string> Entries(const fs::path &dir) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Fixture for tests that bring their own file text. Load and Save pass the global Model between
// them, so a test may change fields of Model after a Load and see the change in what Save returns.
class ModelFile : public SimTest {
  protected:
    // The order matters: files can be reached through the firmware's calls once the file system is
    // made and mounted, and the default layout has to be there before the first model is read. If
    // the mount fails, the assertion ends SetUp and the test body is not run. The console is
    // cleared last so that setup messages don't reach a test.
    void SetUp() override {
        SimTest::SetUp();
        root = sim::MakeFileSystem();
        ASSERT_TRUE(FS_Mount(NULL, NULL));
        FitAllModules();
        sim::WriteFile("layout/default.ini", kLayout);
        sim::ClearConsole();
    }
    // Reads text as model 1 and writes it back; returns the written file.
    std::string Load(const std::string &text) {
        sim::WriteFile("models/model1.ini", text);
        // Cleared after the file is written and before it is read, so the console afterwards holds
        // what the read reported and nothing else.
        sim::ClearConsole();
        CONFIG_ReadModel(1);
        // Gives the file as it stands on disk after the read. CONFIG_WriteModel is not called
        // here; a test that wants Model turned back into text calls Save.
        return sim::ReadFile("models/model1.ini");
    }
    // Writes the current Model into slot n, whichever slot it was read from; slot 0 is
    // default.ini. The expectation is not fatal, so after a failed write the caller still gets the
    // file's present content to compare.
    std::string Save(u8 n = 1) {
        EXPECT_TRUE(CONFIG_WriteModel(n));
        return sim::ReadFile(n ? "models/model" + std::to_string(n) + ".ini"
                               : std::string("models/default.ini"));
    }
    // Counts up to the first empty slot, which gives the number of mixers as long as the table is
    // filled from the front without gaps. The mask removes the inversion bit: "!ELE" is stored as
    // 130, and 130 & 0x7F is 2, so an inverted source still counts as used.
    int UsedMixers() {
        int n = 0;
        while (n < NUM_MIXERS && (Model.mixers[n].src & 0x7F))
            n++;
        return n;
    }
    // Host directory behind the simulated file system, for tests that create directories or links,
    // or list entries, with std::filesystem.
    std::string root;
};

TEST_F(ModelFile, NameAndNoProtocolGiveTheClearedDefaults) {
    Load("name=Plain\n[radio]\nprotocol=None\n");
    EXPECT_EQ(sim::Console(), "");
    EXPECT_STREQ(Model.name, "Plain");
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    EXPECT_EQ(Model.protocol, PROTOCOL_NONE);
    // min is stored as a magnitude, so 150 here stands for a lower limit of -150.
    for (int i = 0; i < NUM_OUT_CHANNELS; i++) {
        EXPECT_EQ(Model.limits[i].max, 150);
        EXPECT_EQ(Model.limits[i].min, 150);
        EXPECT_EQ(Model.limits[i].servoscale, 100);
        EXPECT_EQ(Model.limits[i].servoscale_neg, 0);
        EXPECT_EQ(Model.limits[i].flags, 0);
    }
    for (int i = 0; i < NUM_MIXERS; i++)
        EXPECT_EQ(Model.mixers[i].src, 0);
    for (int i = 0; i < NUM_TRIMS; i++)
        EXPECT_EQ(Model.trims[i].step, 1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(Model.swashmix[i], 60);
    // -1 marks an unmapped trainer input. Zero can't serve for that, because channel numbers in
    // the map start at 0 for Ch1.
    for (int i = 0; i < NUM_TRAINER_INPUTS; i++)
        EXPECT_EQ(Model.ppm_map[i], -1);
    EXPECT_EQ(Model.ppmin_centerpw, 1500);
    EXPECT_EQ(Model.ppmin_deltapw, 400);
    EXPECT_EQ(Model.tx_power, TXPOWER_150mW); // no protocol, no amplifier
    // The default layout: its two elements and nothing else.
    EXPECT_EQ(Model.pagecfg2.elem[0].blob[0], 10);
    EXPECT_EQ(Model.pagecfg2.elem[1].src, 1);
    // Both bytes being zero shows that the slot after the layout's two elements is empty.
    EXPECT_EQ(Model.pagecfg2.elem[2].blob[0] | Model.pagecfg2.elem[2].blob[1], 0);
    // The file has a name, so none had to be generated, and filling in defaults alone doesn't
    // count as a change.
    EXPECT_FALSE(CONFIG_IsModelChanged());

    // A mixer that sets nothing but its source and destination: scale 100, with trim.
    Load("[channel2]\ntemplate=complex\n[mixer]\nsrc=ELE\ndest=Ch2\n");
    // Channel 2 was given a template in this text because mixers whose channel has none are
    // dropped, which would leave nothing to check here.
    EXPECT_EQ(Model.mixers[0].scalar, 100);
    EXPECT_EQ(Model.mixers[0].offset, 0);
    EXPECT_EQ(Model.mixers[0].flags, MIXER_APPLY_TRIM);
    EXPECT_EQ(Model.mixers[0].curve.type, CURVE_NONE);
}

// A file written by the writer, with every section, reads and writes back unchanged.
TEST_F(ModelFile, EverySectionRoundTrips) {
    // The text is compared as a whole, so sections and keys stand in the order the writer uses,
    // names have the writer's spelling, and values the writer leaves out as defaults, such as
    // min=-150 or step=1, must not appear. A key newly added to the writer has to be added here at
    // the same place.
    const std::string text = "name=Everything\n"
                             "permanent_timer=4000000000\n"
                             "mixermode=Advanced\n"
                             "icon=plane.bmp\n"
                             "type=multi\n"
                             "[radio]\n"
                             "protocol=FrskyX\n"
                             "num_channels=10\n"
                             "fixed_id=123456\n"
                             "tx_power=30mW\n"
                             "\n"
                             "[protocol_opts]\n"
                             "Failsafe=RX\n"
                             "AD2GAIN=150\n"
                             "Freq-Fine=-5\n"
                             "\n"
                             "[channel1]\n"
                             "reverse=1\n"
                             "safetysw=!GEAR0\n"
                             "safetyval=-110\n"
                             "max=120\n"
                             "speed=10\n"
                             "scalar=90\n"
                             "scalar-=80\n"
                             "subtrim=-15\n"
                             "failsafe=-100\n"
                             "min=-130\n"
                             "template=complex\n"
                             "[mixer]\n"
                             "src=!THR\n"
                             "dest=Ch1\n"
                             "switch=FMODE1\n"
                             "scalar=-50\n"
                             "offset=10\n"
                             "usetrim=0\n"
                             "muxtype=add\n"
                             "curvetype=5point\n"
                             "points=-100,-50,0,50,100\n"
                             "smooth=1\n"
                             "[mixer]\n"
                             "src=Virt1\n"
                             "dest=Ch1\n"
                             "muxtype=delay\n"
                             "curvetype=expo\n"
                             "points=30,-20\n"
                             "\n"
                             "[channel12]\n"
                             "template=simple\n"
                             "[mixer]\n"
                             "src=PPM8\n"
                             "dest=Ch12\n"
                             "\n"
                             "[virtchan1]\n"
                             "name=Pitch\n"
                             "template=expo_dr\n"
                             "[mixer]\n"
                             "src=AIL\n"
                             "dest=Virt1\n"
                             "curvetype=fixed\n"
                             "points=\n"
                             "\n"
                             "[virtchan10]\n"
                             "template=simple\n"
                             "[ppm-in]\n"
                             "mode=channel\n"
                             "num_channels=6\n"
                             "switch=!RUD DR1\n"
                             "centerpw=1500\n"
                             "deltapw=400\n"
                             "map1=Ch3\n"
                             "map8=Virt10\n"
                             "\n"
                             "[trim1]\n"
                             "src=LEFT_V\n"
                             "pos=TRIMLV+\n"
                             "neg=TRIMLV-\n"
                             "step=191\n"
                             "switch=FMODE\n"
                             "value=-100,5,100\n"
                             "[trim10]\n"
                             "src=Ch5\n"
                             "pos=Up\n"
                             "[swash]\n"
                             "type=120X\n"
                             "ele_inv=1\n"
                             "col_inv=1\n"
                             "ail_mix=70\n"
                             "col_mix=40\n"
                             "[timer1]\n"
                             "type=cntdn-prop\n"
                             "src=THR\n"
                             "resetsrc=GEAR1\n"
                             "time=600\n"
                             "[timer4]\n"
                             "type=permanent\n"
                             "val=3600000\n"
                             "[telemalarm1]\n"
                             "source=RSSI\n"
                             "above=1\n"
                             "value=35\n"
                             "[telemalarm6]\n"
                             "source=Volt2\n"
                             "value=-7\n"
                             "[datalog]\n"
                             "switch=GEAR1\n"
                             "rate=30 sec\n"
                             "source=Timer2\n"
                             "source=TelemRSSI\n"
                             "source=ELE\n"
                             "source=Ch12\n"
                             "source=Pitch\n"
                             "source=PPM1\n"
                             "source=GPS Time\n"
                             "[safety]\n"
                             "Auto=min\n"
                             "THR=zero\n"
                             "Ch3=max\n"
                             "PPM8=min\n"
                             "[gui-320x240]\n"
                             "Model=10,40\n";
    EXPECT_EQ(Load(text), text);
    // Here the record is turned back into text, so a key that is lost, reordered, respelled or
    // added shows up as a difference.
    EXPECT_EQ(Save(), text);
    EXPECT_EQ(sim::Console(), "");
    // Above 2147483647, the largest signed 32-bit value, so this fails if the number is read
    // through a signed int.
    EXPECT_EQ(Model.permanent_timer, 4000000000u);
    // A leading "!" sets the inversion bit on top of the source number.
    EXPECT_EQ(Model.limits[0].safetysw, INP_GEAR0 | INPUT_SOURCE_INVERT);
    EXPECT_EQ(Model.limits[0].subtrim, -15);
    // Trims name the stick axis, yet the record holds an ordinary input number: LEFT_V is the
    // elevator.
    EXPECT_EQ(Model.trims[0].src, INP_ELEVATOR);
    // The bare switch name stands for the switch's first position.
    EXPECT_EQ(Model.trims[0].sw, INP_FMOD0);
    EXPECT_EQ(Model.trims[0].step, 191);
    // Mode and channel count share one field: the count takes the low six bits and the mode sits
    // above them.
    EXPECT_EQ(Model.num_ppmin, (PPM_IN_TRAIN1 << 6) | 6);
    // Map entries are channel indices from 0, so Ch3 is 2. Virtual channels follow the 12 outputs,
    // which makes Virt10 12 + 9 = 21 below.
    EXPECT_EQ(Model.ppm_map[0], 2);
    EXPECT_EQ(Model.ppm_map[7], 21);
    // One bit per inverted axis. Elevator and collective together make 5, and the aileron bit, 2,
    // stays clear.
    EXPECT_EQ(Model.swash_invert, 5);
    // One bit per alarm for "above". Alarm 1 sets bit 0; alarm 6 has no such line, so its bit
    // stays clear.
    EXPECT_EQ(Model.telem_flags, 1);
    EXPECT_EQ(Model.telem_alarm_val[5], -7);
    // The safety table is indexed by source number, with entry 0 for Auto. PPM8 is source 48,
    // hence the index further down.
    EXPECT_EQ(Model.safety[0], SAFE_MIN);
    EXPECT_EQ(Model.safety[INP_THROTTLE], SAFE_ZERO);
    EXPECT_EQ(Model.safety[48], SAFE_MIN);
    // The folder is put in front while reading and taken off again while writing, which is why the
    // file says just plane.bmp.
    EXPECT_STREQ(Model.icon, "modelico/plane.bmp");
}

// Mixers listed out of order come back grouped by destination, channels first.
TEST_F(ModelFile, MixersAreWrittenGroupedByDestination) {
    // Virt2 and Ch4 are interleaved on purpose, and Ch2 comes last, so neither the order of the
    // sections nor that of the mixers can pass for the expected result by accident.
    std::string written = Load("name=G\n"
                               "[virtchan2]\ntemplate=simple\n"
                               "[mixer]\nsrc=ELE\ndest=Virt2\n"
                               "[channel4]\ntemplate=complex\n"
                               "[mixer]\nsrc=RUD\ndest=Ch4\n"
                               "[mixer]\nsrc=AIL\ndest=Virt2\n"
                               "[mixer]\nsrc=THR\ndest=Ch4\n"
                               "[channel2]\ntemplate=simple\n"
                               "[mixer]\nsrc=ELE\ndest=Ch2\n");
    EXPECT_EQ(sim::Console(), "");
    // Within a destination the mixers keep their order from the file: ELE before AIL on Virt2, RUD
    // before THR on Ch4. Only the groups move.
    std::string expected = "[channel2]\ntemplate=simple\n[mixer]\nsrc=ELE\ndest=Ch2\n\n"
                           "[channel4]\ntemplate=complex\n[mixer]\nsrc=RUD\ndest=Ch4\n"
                           "[mixer]\nsrc=THR\ndest=Ch4\n\n"
                           "[virtchan2]\ntemplate=simple\n[mixer]\nsrc=ELE\ndest=Virt2\n"
                           "[mixer]\nsrc=AIL\ndest=Virt2\n\n";
    written = Save();
    // Searches for a part of the file, since the name and the layout around it are not the subject
    // here.
    EXPECT_NE(written.find(expected), std::string::npos) << written;
}

// One row of the table below: text to read, a check on Model, and what the saved file must and
// must not contain. Lines are compared whole, so a row can demand "max=120" without matching a
// longer value.
struct LineCase {
    const char *what;
    const char *file;
    // Runs between the read and the save, while Model holds exactly what the text produced.
    std::function<void()> check;
    std::vector<std::string> written;     // lines the saved file holds
    std::vector<std::string> not_written; // lines it must not hold
    // The exact console output of the first read, with an empty string for silence. Messages about
    // the saved file are not covered by this, because reading that one must be silent in every
    // row.
    const char *console;
    bool stable = true; // what was written is written again the same after reading it
};

TEST_F(ModelFile, ReadingAndWritingLines) {
    // The names in these rows are often given in another case or with underscores. The check shows
    // that they are understood, and the list of written lines shows that the file gets the
    // standard spelling.
    const LineCase cases[] = {
        {"min -120 is 120 in the record and -120 in the file",
         "[channel1]\nmin=-120\n",
         [] { EXPECT_EQ(Model.limits[0].min, 120); },
         {"[channel1]", "min=-120"},
         {},
         ""},
        {"min -150 is the default and not written",
         "[channel2]\nmin=-150\nmax=120\n",
         [] { EXPECT_EQ(Model.limits[1].min, 150); },
         {"max=120"},
         {"min=-150"},
         ""},
        {"failsafe off keeps the value but clears the flag",
         "[channel2]\nfailsafe=30\nfailsafe=OFF\n",
         [] {
             // The 30 stays in the record but appears in no line of the file, so reading that file
             // back can't restore it. That is why this row turns off the comparison of the second
             // save.
             EXPECT_EQ(Model.limits[1].flags & CH_FAILSAFE_EN, 0);
             EXPECT_EQ(Model.limits[1].failsafe, 30);
         },
         {"[channel2]"},
         {"failsafe=30", "failsafe=off"},
         "",
         false},
        {"failsafe value",
         "[channel12]\nfailsafe=-40\n",
         [] { EXPECT_EQ(Model.limits[11].flags, CH_FAILSAFE_EN); },
         {"failsafe=-40"},
         {},
         ""},
        {"a trim on the elevator stick is LEFT_V",
         "[trim3]\nsrc=ELE\n",
         [] { EXPECT_EQ(Model.trims[2].src, INP_ELEVATOR); },
         {"[trim3]", "src=LEFT_V"},
         {},
         ""},
        {"LEFT_V reads as source 2",
         "[trim1]\nsrc=LEFT_V\nstep=1\n",
         [] { EXPECT_EQ(Model.trims[0].src, 2); },
         {"src=LEFT_V"},
         {"step=1"},
         ""},
        {"an inverted source",
         "[channel1]\ntemplate=simple\n[mixer]\nsrc=!THR\ndest=Ch1\n"
         "switch=!gear1\n",
         [] {
             // The inversion mark works for the mixer's switch as well as for its source, and
             // "gear1" comes back as GEAR1.
             EXPECT_EQ(Model.mixers[0].src, INP_THROTTLE | INPUT_SOURCE_INVERT);
             EXPECT_EQ(Model.mixers[0].sw, INP_GEAR1 | INPUT_SOURCE_INVERT);
         },
         {"src=!THR", "switch=!GEAR1"},
         {},
         ""},
        {"points are clamped to signed 8 bits",
         "[channel1]\ntemplate=complex\n[mixer]\nsrc=AIL\ndest=Ch1\ncurvetype=3point\n"
         "points=10,-20,300\n",
         [] {
             EXPECT_EQ(Model.mixers[0].curve.points[0], 10);
             EXPECT_EQ(Model.mixers[0].curve.points[1], -20);
             // 300 doesn't fit a signed byte and becomes 127, the upper bound, instead of wrapping
             // round to 44.
             EXPECT_EQ(Model.mixers[0].curve.points[2], 127);
         },
         {"points=10,-20,127"},
         {},
         ""},
        {"mixers of a channel without template are dropped",
         "[mixer]\nsrc=THR\ndest=Ch3\n",
         [] { EXPECT_EQ(Model.mixers[0].src, 0); },
         {},
         {"[mixer]", "src=THR"},
         ""},
        {"with template=simple they stay",
         "[channel3]\ntemplate=simple\n[mixer]\nsrc=THR\ndest=Ch3\n",
         [] { EXPECT_EQ(Model.mixers[0].dest, 2); },
         {"[mixer]", "src=THR", "dest=Ch3"},
         {},
         ""},
        {"a cyclic channel owns no mixers",
         "[channel1]\ntemplate=cyclic1\n[mixer]\nsrc=AIL\ndest=Ch1\n",
         [] {
             // A channel can have a template and still drop its mixers: with a cyclic one the
             // mixer is gone after the read, while the template itself stays.
             EXPECT_EQ(Model.mixers[0].src, 0);
             EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_CYC1);
         },
         {"template=cyclic1"},
         {"[mixer]"},
         ""},
        {"keys before the first src are ignored",
         "[channel2]\ntemplate=simple\n[mixer]\n"
         "scalar=50\ndest=Ch2\n",
         [] { EXPECT_EQ(Model.mixers[0].src, 0); },
         {},
         {"scalar=50", "[mixer]"},
         ""},
        {"alias source names",
         "[channel1]\ntemplate=complex\n[mixer]\nsrc=DR\ndest=Ch1\n"
         "[mixer]\nsrc=ele_dr\ndest=Ch1\nswitch=RUD_DR1\n",
         [] {
             // DR without an axis means the aileron switch, and a name without a position means
             // position 1.
             EXPECT_EQ(Model.mixers[0].src, INP_AIL_DR1);
             EXPECT_EQ(Model.mixers[1].src, INP_ELE_DR1);
             EXPECT_EQ(Model.mixers[1].sw, INP_RUD_DR1);
         },
         {"src=AIL DR1", "src=ELE DR1", "switch=RUD DR1"},
         {},
         ""},
        {"smooth and usetrim",
         "[channel1]\ntemplate=complex\n[mixer]\nsrc=AIL\ndest=Ch1\n"
         "usetrim=0\ncurvetype=7point\nsmooth=1\n[mixer]\nsrc=ELE\n"
         "dest=Ch1\nsmooth=1\n",
         [] {
             // The smoothing flag is stored in the same field as the curve type, so the two are
             // compared together. The points were not given and come out as seven zeros.
             EXPECT_EQ(Model.mixers[0].curve.type, CURVE_7POINT | CURVE_SMOOTH);
             // A new mixer starts with the trim flag set; usetrim=0 removes it and leaves no other
             // flag.
             EXPECT_EQ(Model.mixers[0].flags, 0);
         },
         {"usetrim=0", "smooth=1", "points=0,0,0,0,0,0,0"},
         {"usetrim=1"},
         ""},
        {"a name keeps 22 characters",
         "name=abcdefghijklmnopqrstuvwxyz\n",
         [] { EXPECT_STREQ(Model.name, "abcdefghijklmnopqrstuv"); },
         {"name=abcdefghijklmnopqrstuv"},
         {},
         ""},
        {"a virtual channel name keeps 9",
         "[virtchan2]\nname=Collective\n",
         [] { EXPECT_STREQ(Model.virtname[1], "Collectiv"); },
         {"[virtchan2]", "name=Collectiv"},
         {},
         ""},
        {"swash inversion: 0 leaves a set bit",
         "[swash]\ntype=140\nail_inv=1\nail_inv=0\n",
         [] { EXPECT_EQ(Model.swash_invert, 2); },
         {"type=140", "ail_inv=1"},
         {},
         ""},
        {"trainer channel map",
         "[ppm-in]\nmode=Channel\nnum_channels=70\nmap1=Ch3\nmap2=AIL\n"
         "map9=Ch1\nmap=Ch2\n",
         [] {
             // The count has six bits. 70 is limited to 63; if it were merely masked it would come
             // out as 6, and if stored as it is it would spill into the mode bits.
             EXPECT_EQ(Model.num_ppmin, (PPM_IN_TRAIN1 << 6) | 63);
             EXPECT_EQ(Model.ppm_map[0], 2);
             // AIL is no channel, so in channel mode the entry stays unmapped. The lines for map9
             // and for map without a number pass without a message too.
             EXPECT_EQ(Model.ppm_map[1], -1);
         },
         {"mode=channel", "num_channels=63", "switch=None", "map1=Ch3"},
         {"map2=AIL"},
         ""},
        {"trainer stick map",
         "[ppm-in]\nmode=stick\nmap3=THR\n",
         [] { EXPECT_EQ(Model.ppm_map[2], INP_THROTTLE); },
         {"map3=THR"},
         {},
         ""},
        {"extend mode writes no map",
         "[ppm-in]\nmode=extend\nnum_channels=4\nmap3=THR\n",
         [] { EXPECT_EQ(Model.num_ppmin, (PPM_IN_SOURCE << 6) | 4); },
         {"mode=extend"},
         {"map3=THR"},
         ""},
        {"timer time only for countdowns",
         "[timer2]\ntype=stopwatch\nsrc=GEAR1\ntime=90\nval=5\n",
         [] {
             // The time and the value are taken into the record even for a stopwatch, but the
             // writer leaves them out for this type. Reading the saved file therefore loses them,
             // and the second save still gives the same text.
             EXPECT_EQ(Model.timer[1].timer, 90);
             EXPECT_EQ(Model.timer[1].val, 5u);
         },
         {"[timer2]", "src=GEAR1"},
         {"time=90", "val=5", "type=stopwatch"},
         ""},
        {"native telemetry alarm",
         "[radio]\nprotocol=ZARN\n[telemalarm2]\nsource=Volt2\n"
         "above=1\nvalue=70\n",
         [] {
             EXPECT_EQ(Model.telem_alarm[1], 2);
             // Alarm 2 owns bit 1, so setting "above" for it gives 2.
             EXPECT_EQ(Model.telem_flags, 2);
         },
         {"[telemalarm2]", "source=Volt2", "above=1", "value=70"},
         {},
         ""},
        {"datalog words that name nothing are ignored",
         "[datalog]\nswitch=GEAR1\nrate=10_sec\nsource=Timer2\nsource=ch3\nsource=bogus\n"
         "rate=never\nfoo=bar\n",
         [] {
             EXPECT_EQ(Model.datalog.enable, INP_GEAR1);
             // The later "rate=never" names no rate and leaves the earlier setting alone.
             EXPECT_EQ(Model.datalog.rate, DLOG_RATE_10SEC);
             // The sources form a bit field, one bit per source, starting with Timer1 at bit 0.
             // Timer2 is bit 1, so the byte holds 2.
             EXPECT_EQ(Model.datalog.source[0], 2);
             // Ch3 is two bits after the first channel: the division picks the byte and the
             // remainder the bit in it. Comparing the whole byte also shows that the bogus source
             // set nothing there.
             EXPECT_EQ(Model.datalog.source[(DLOG_CHANNELS + 2) / 8],
                       1 << ((DLOG_CHANNELS + 2) % 8));
         },
         {"switch=GEAR1", "rate=10 sec", "source=Timer2", "source=Ch3"},
         {},
         ""},
        {"protocol options by label",
         "[radio]\nprotocol=hubsan4\n[protocol_opts]\nformat=H301\n"
         "vtx_mhz=5700\ntelemetry=off\n",
         [] {
             EXPECT_EQ(Model.protocol, PROTOCOL_HUBSAN);
             // Options are stored by position. A choice is stored as its index, so H301 and Off
             // are both 1, while a numeric option such as the 5700 keeps its number. "vtx_mhz"
             // finds the label "vTX MHz" because case is ignored and an underscore equals a space.
             EXPECT_EQ(Model.proto_opts[0], 1);
             EXPECT_EQ(Model.proto_opts[1], 5700);
             EXPECT_EQ(Model.proto_opts[2], 1);
         },
         {"protocol=Hubsan4", "[protocol_opts]", "Format=H301", "vTX MHz=5700", "Telemetry=Off"},
         {},
         ""},
        {"an option value that names nothing",
         "[radio]\nprotocol=FrskyX\n[protocol_opts]\n"
         "Failsafe=Sometimes\n",
         [] { EXPECT_EQ(Model.proto_opts[0], 0); },
         {"Failsafe=Hold"},
         {},
         "Unknown protocol option 'Sometimes' for 'Failsafe'\n"},
        {"options of a protocol without any",
         "[radio]\nprotocol=USBHID\n[protocol_opts]\nX=1\n",
         [] {},
         {"protocol=USBHID"},
         {"[protocol_opts]"},
         ""},
        {"safety",
         "[safety]\nauto=min\nCh3=max\nrud_dr1=zero\nAIL=none\n",
         [] {
             EXPECT_EQ(Model.safety[0], SAFE_MIN);
             // Ch1 is source 19, so Ch3 is 21.
             EXPECT_EQ(Model.safety[21], SAFE_MAX);
             EXPECT_EQ(Model.safety[INP_RUD_DR1], SAFE_ZERO);
         },
         {"[safety]", "Auto=min", "RUD DR1=zero", "Ch3=max"},
         {"AIL=none"},
         ""},
        {"unknown protocol",
         "[radio]\nprotocol=Morse\n",
         [] { EXPECT_EQ(Model.protocol, PROTOCOL_NONE); },
         {"protocol=None"},
         {},
         "Unknown protocol: Morse\n"},
        {"channels and timers beyond the record are ignored",
         "[channel13]\nmax=1\n[virtchan11]\nname=x\n[trim11]\nsrc=AIL\n[timer5]\nsrc=AIL\n"
         "[telemalarm7]\nsource=x\n",
         [] {},
         {},
         {"max=1"},
         "channel13: Only 12 channels are supported\n"
         "virtchan11: Only 10 virtual channels are supported\n"
         "trim11: Only 10 trims are supported\ntimer5: Only 4 timers are supported\n"},
        {"words that name nothing leave the field",
         "[radio]\ntx_power=5W\n[channel1]\n"
         "template=fancy\n[swash]\ntype=180\n"
         "[timer1]\ntype=lap\n[trim1]\nsrc=AIL\n"
         "pos=Nope\nswitch=Nope\n",
         [] {
             // A word that isn't recognised leaves the field at its cleared value. Swash and timer
             // then hold nothing but defaults, which is why their sections are missing from the
             // saved file.
             EXPECT_EQ(Model.templates[0], 0);
             EXPECT_EQ(Model.trims[0].pos, 0);
         },
         {},
         {"[swash]", "[timer1]"},
         "Unknown Tx power: 5W\nchannel1: Unknown template: fancy\n"
         "swash: Unknown swash_type: 180\ntimer1: Unknown timer type: lap\n"
         "trim1: Could not parse Button Nope\n"},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a name, since a model without one is given a generated name and counts as
        // changed. The name row simply sets it a second time, and the later line wins.
        std::string written = Load(std::string("name=Lines\n") + c.file);
        EXPECT_EQ(sim::Console(), c.console);
        c.check();
        written = Save();
        for (const std::string &line : c.written)
            EXPECT_TRUE(HasLine(written, line)) << line << " in\n" << written;
        for (const std::string &line : c.not_written)
            EXPECT_FALSE(HasLine(written, line)) << line << " in\n" << written;
        // What was written reads back and is written again unchanged.
        Load(written);
        // Reading the saved file must be silent even where the first text caused messages: what
        // the writer produces has to be acceptable to the reader.
        EXPECT_EQ(sim::Console(), "");
        if (c.stable) {
            // One pass through reader and writer has to reach a stable form. The first save may
            // differ from the input, for example in spelling, but the second must equal the first.
            EXPECT_EQ(Save(), written);
        }
    }
}

// These lines differ from the unknown words in the table above: here the read as a whole counts as
// failed and ends with a closing message, whereas an unknown template or protocol is reported
// without it. The failure still doesn't stop the reader.
TEST_F(ModelFile, BadLinesAreReportedAndReadingGoesOn) {
    const struct {
        const char *file;
        // Text expected before the closing message. It is empty for the unknown protocol option,
        // which fails the read without a message of its own.
        const char *message;
    } cases[] = {
        {"foo=1\n", "Unknown Section: ''\n"},
        {"type=glider\n", "Unknown model type: glider\n"},
        {"[radio]\nbogus=1\n", "Unknown Radio Key: bogus\n"},
        {"[channel0]\nmax=1\n", "Unknown Channel: channel0\n"},
        {"[channel]\nmax=1\n", "Unknown Channel: channel\n"},
        {"[channel-3]\nmax=1\n", "Unknown Channel: channel-3\n"},
        {"[channel1]\nfoo=1\n", "channel1: Unknown key: foo\n"},
        {"[virtchan0]\nname=x\n", "Unknown Virtual Channel: virtchan0\n"},
        {"[virtchan1]\nfoo=x\n", "virtchan1: Unknown key: foo\n"},
        {"[mixer]\nsrc=AIL\nfoo=1\n", "mixer: Couldn't parse key: foo\n"},
        {"[trim0]\nsrc=AIL\n", "Unknown Trim: trim0\n"},
        {"[trim1]\nfoo=1\n", "trim1: Unknown trim setting: foo\n"},
        {"[swash]\nfoo=1\n", "Unknown Section: 'swash'\n"},
        {"[timer0]\nsrc=AIL\n", "Unknown Timer: timer0\n"},
        {"[timer1]\nfoo=1\n", "Unknown Section: 'timer1'\n"},
        {"[telemalarm0]\nvalue=1\n", "Unknown Telem-alarm: telemalarm0\n"},
        {"[telemalarm1]\nsource=Nope\n", "telemalarm1: Unknown telemetry src: Nope\n"},
        {"[telemalarm1]\nfoo=1\n", "Unknown Section: 'telemalarm1'\n"},
        {"[safety]\nNope=min\n", "Unknown Section: 'safety'\n"},
        {"[safety]\nAIL=low\n", "Unknown Section: 'safety'\n"},
        {"[safety]\n!AIL=min\n", "Unknown Section: 'safety'\n"},
        {"[ppm-in]\nfoo=1\n", "Unknown Section: 'ppm-in'\n"},
        {"[bogus]\nx=1\n", "Unknown Section: 'bogus'\n"},
        {"[radio]\nprotocol=FrskyX\n[protocol_opts]\nNo such=1\n", ""},
        {"[mixer]\nsrc=AIL\ndest=AIL\n", "mixer: Mixer destination is not a channel: AIL\n"},
        {"[mixer]\nsrc=AIL\ndest=!Ch1\n", "mixer: Mixer destination is not a channel: !Ch1\n"},
        {"[mixer]\nsrc=AIL\ndest=Nowhere\n", "mixer: Could not parse Source Nowhere\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // The line after the bad one is still read.
        Load(std::string(c.file) + "[channel5]\nmax=99\n");
        // The specific message comes first and the closing one once, at the end of the file. An
        // exact comparison also catches a message printed twice.
        EXPECT_EQ(sim::Console(),
                  std::string(c.message) + "Failed to parse Model file: models/model1.ini\n");
        // Channel 5 comes after the bad line, so its limit shows that the reader went on and found
        // the next section.
        EXPECT_EQ(Model.limits[4].max, 99);
    }
}

// A destination that is no channel never reaches the mixer table.
TEST_F(ModelFile, MixerWithoutChannelIsDropped) {
    // The scalar line follows the bad destination and belongs to the same mixer, so it must
    // disappear along with it and not end up in the next one.
    Load("[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=RUD\nscalar=20\n"
         "[mixer]\nsrc=ELE\ndest=Ch1\n");
    EXPECT_EQ(UsedMixers(), 1);
    // The good mixer takes slot 0; the dropped one leaves no gap, which UsedMixers depends on.
    EXPECT_EQ(Model.mixers[0].src, INP_ELEVATOR);
    EXPECT_EQ(Model.mixers[0].dest, 0);

    sim::WriteFile("template/bad.ini", "[channel2]\ntemplate=simple\n[mixer]\nsrc=AIL\n"
                                       "dest=PPM3\n[mixer]\nsrc=THR\ndest=Ch2\n");
    sim::ClearConsole();
    // A result of 0 reports that a line was bad, not that nothing was applied: the checks below
    // find the template's good mixer in place.
    EXPECT_EQ(CONFIG_ReadTemplate("bad.ini"), 0);
    // Still one, because the template's mixer replaces the one loaded before and isn't added to
    // it.
    EXPECT_EQ(UsedMixers(), 1);
    EXPECT_EQ(Model.mixers[0].src, INP_THROTTLE);
    EXPECT_EQ(Model.mixers[0].dest, 1);
}

TEST_F(ModelFile, The89thMixerChangesThe88th) {
    // Both channels need a template, or their mixers would be dropped and the table would not be
    // full at the end.
    std::string text = "[channel1]\ntemplate=complex\n[channel2]\ntemplate=complex\n";
    // Fills the table exactly, with the loop index as scale: slot 0 gets 0 and slot 87 gets 87. A
    // slot that is overwritten can then be told from its neighbours.
    for (int i = 0; i < NUM_MIXERS; i++)
        text += "[mixer]\nsrc=AIL\ndest=Ch1\nscalar=" + std::to_string(i) + "\n";
    text += "[mixer]\nsrc=ELE\ndest=Ch2\nscalar=-7\n";
    Load(text);
    EXPECT_EQ(sim::Console(), "mixer: Only 88 mixers are supported\n");
    EXPECT_EQ(UsedMixers(), NUM_MIXERS);
    // The 88th still reads AIL, but took the destination and scale of the 89th.
    const struct Mixer &last = Model.mixers[NUM_MIXERS - 1];
    EXPECT_EQ(last.src, INP_AILERON);
    EXPECT_EQ(last.dest, 1);
    EXPECT_EQ(last.scalar, -7);
    // The neighbour of the last slot still has its own index as scale, so the extra mixer touched
    // one slot.
    EXPECT_EQ(Model.mixers[NUM_MIXERS - 2].scalar, 86);
}

TEST_F(ModelFile, GeneratedNameIsSavedAtEverySaveUntilTheNextRead) {
    sim::WriteFile("models/model3.ini", "[channel1]\nmax=110\n");
    CONFIG_ReadModel(3);
    // The file has no name line, so the name is made from the model number.
    EXPECT_STREQ(Model.name, "Model3");
    EXPECT_EQ(CONFIG_GetCurrentModel(), 3);
    // The generated name is not in the file, and that difference alone makes the model count as
    // changed.
    EXPECT_TRUE(CONFIG_IsModelChanged());
    EXPECT_EQ(CONFIG_SaveModelIfNeeded(), 1);
    std::string saved = sim::ReadFile("models/model3.ini");
    EXPECT_EQ(Lines(saved)[0], "name=Model3");
    EXPECT_TRUE(HasLine(saved, "max=110"));

    // Saving does not take a new checksum: the next save writes again.
    sim::WriteFile("models/model3.ini", "untouched");
    CONFIG_SaveModelIfNeeded();
    EXPECT_EQ(sim::ReadFile("models/model3.ini"), saved);

    // Read again, the model is as its file: nothing to save.
    CONFIG_ReadModel(3);
    EXPECT_FALSE(CONFIG_IsModelChanged());
    sim::WriteFile("models/model3.ini", "untouched");
    CONFIG_SaveModelIfNeeded();
    // The marker survives, so a model that equals what was read is not written.
    EXPECT_EQ(sim::ReadFile("models/model3.ini"), "untouched");
    // Changing a single field of the record is enough to make the next save write again.
    Model.limits[5].speed = 3;
    CONFIG_SaveModelIfNeeded();
    EXPECT_TRUE(HasLine(sim::ReadFile("models/model3.ini"), "speed=3"));
}

// A file that isn't there is reported like one that can't be parsed, and Model is still left
// complete, with defaults, a generated name and a layout. Callers don't find the previous model in
// it.
TEST_F(ModelFile, MissingFileGivesTheClearedModel) {
    CONFIG_ReadModel(7);
    EXPECT_EQ(sim::Console(), "Failed to parse Model file: models/model7.ini\n");
    EXPECT_STREQ(Model.name, "Model7");
    EXPECT_EQ(Model.limits[0].max, 150);
    EXPECT_EQ(Model.pagecfg2.elem[0].blob[0], 10); // the default layout
    EXPECT_TRUE(CONFIG_IsModelChanged());
}

TEST_F(ModelFile, DefaultModelFile) {
    sim::WriteFile("models/default.ini", "name=Fresh\n[channel3]\nreverse=1\n");
    // Number 0 selects default.ini, for reading here and for writing through Save(0) below.
    CONFIG_ReadModel(0);
    EXPECT_STREQ(Model.name, "Fresh");
    Model.limits[2].speed = 4;
    Save(0);
    EXPECT_TRUE(HasLine(sim::ReadFile("models/default.ini"), "speed=4"));
}

// The reset takes its content from default.ini but keeps the current model number. The default's
// own name, Fresh, is replaced by one generated from that number, and nothing of the old model
// remains: its max of 50 is back to 150.
TEST_F(ModelFile, ResetReplacesTheModelUnderItsNumber) {
    sim::WriteFile("models/default.ini", "name=Fresh\n[channel3]\nreverse=1\n");
    sim::WriteFile("models/model4.ini", "name=Old\n[channel1]\nmax=50\n");
    CONFIG_ReadModel(4);
    CONFIG_ResetModel();
    EXPECT_EQ(CONFIG_GetCurrentModel(), 4);
    EXPECT_STREQ(Model.name, "Model4");
    EXPECT_EQ(Model.limits[2].flags, CH_REVERSE);
    EXPECT_EQ(Model.limits[0].max, 150);
    // The reset changes just the record in memory. The file of model 4 is replaced by the save
    // that follows.
    EXPECT_TRUE(CONFIG_IsModelChanged());
    CONFIG_SaveModelIfNeeded();
    std::string saved = sim::ReadFile("models/model4.ini");
    EXPECT_EQ(Lines(saved)[0], "name=Model4");
    EXPECT_TRUE(HasLine(saved, "reverse=1"));
    // The save goes to the slot of the current model, so the file the reset read from stays as it
    // was.
    EXPECT_EQ(sim::ReadFile("models/default.ini"), "name=Fresh\n[channel3]\nreverse=1\n");
}

// A save that cannot be completed leaves the saved model as it was and no temporary file.
TEST_F(ModelFile, FailedSaveKeepsTheOldModel) {
    const std::string old = "name=Old\n";
    sim::WriteFile("models/model2.ini", old);
    CONFIG_ReadModel(2);
    Model.limits[0].max = 80;
    // Listed before the first failing save, so later listings can be compared with the folder's
    // proper content.
    std::set<std::string> before = Entries(root + "/models");

    // The save first writes model2.tmp beside the model file. A directory of that name makes
    // opening it fail, and the message names the model file, not the temporary one.
    fs::create_directory(root + "/models/model2.tmp"); // the temporary file can't be created
    sim::ClearConsole();
    EXPECT_EQ(CONFIG_WriteModel(2), 0);
    EXPECT_EQ(sim::Console(), "Couldn't open file: models/model2.ini: Is a directory\n");
    EXPECT_EQ(sim::ReadFile("models/model2.ini"), old);
    // Frees the name again, both for the link below and for the save at the end.
    fs::remove(root + "/models/model2.tmp");

    // This device exists on Linux; on hosts without it the step is left out and the rest of the
    // test still runs.
    if (fs::exists("/dev/full")) {
        // Every write fails, as on a full disk.
        fs::create_symlink("/dev/full", root + "/models/model2.tmp");
        sim::ClearConsole();
        EXPECT_EQ(CONFIG_WriteModel(2), 0);
        EXPECT_EQ(sim::Console(),
                  "Couldn't write file: models/model2.ini: No space left on device\n");
        EXPECT_EQ(sim::ReadFile("models/model2.ini"), old);
        // The failed save has also removed its temporary file, here the link, since the folder
        // lists as it did before.
        EXPECT_EQ(Entries(root + "/models"), before);
    }

    // The model stays changed in memory, and the next save succeeds.
    EXPECT_TRUE(CONFIG_IsModelChanged());
    sim::ClearConsole();
    CONFIG_SaveModelIfNeeded();
    EXPECT_EQ(sim::Console(), "");
    EXPECT_TRUE(HasLine(sim::ReadFile("models/model2.ini"), "max=80"));
    EXPECT_EQ(Entries(root + "/models"), before);
}

TEST_F(ModelFile, IconIsAFileInTheIconFolder) {
    // Names are taken relative to the icon folder. Refused are a ".." as a path component, a
    // leading slash or backslash and a drive letter, and backslashes separate components just as
    // slashes do. Dots inside a name, as in "a.b..c.bmp", are fine. The overlong name is cut to 23
    // characters: 9 for the folder and 14 of the name, which with the terminator make 24.
    const struct {
        const char *value;
        const char *icon; // stored, or nullptr when refused
    } cases[] = {
        {"plane.bmp", "modelico/plane.bmp"},
        {"sub/heli.bmp", "modelico/sub/heli.bmp"},
        {"a.b..c.bmp", "modelico/a.b..c.bmp"},
        {"averyveryverylongname.bmp", "modelico/averyveryveryl"},
        {"../media/noicon.bmp", nullptr},
        {"sub/../../tx.ini", nullptr},
        {"..", nullptr},
        {"sub\\..\\..\\tx.ini", nullptr},
        {"/etc/passwd", nullptr},
        {"\\windows\\x.bmp", nullptr},
        {"C:x.bmp", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        Load(std::string("icon=") + c.value + "\n");
        if (c.icon) {
            EXPECT_EQ(sim::Console(), "");
            EXPECT_STREQ(Model.icon, c.icon);
        } else {
            // A refused name is reported in full and leaves the icon empty, so the model then has
            // no icon of its own.
            EXPECT_EQ(sim::Console(),
                      std::string("Icon must be a file in modelico/: ") + c.value + "\n");
            EXPECT_STREQ(Model.icon, "");
        }
    }
}

TEST_F(ModelFile, Icons) {
    EXPECT_STREQ(CONFIG_GetIcon(MODELTYPE_HELI), "modelico/heli.bmp");
    EXPECT_STREQ(CONFIG_GetIcon(MODELTYPE_PLANE), "modelico/plane.bmp");
    EXPECT_STREQ(CONFIG_GetIcon(MODELTYPE_MULTI), "modelico/multi.bmp");
    Load("type=multi\n");
    // Without an icon line the model falls back to the picture of its type.
    EXPECT_STREQ(CONFIG_GetCurrentIcon(), "modelico/multi.bmp");
    Load("type=plane\nicon=mine.bmp\n");
    // The icon named in the model doesn't exist yet, and then a general placeholder is given
    // instead of the type's picture.
    EXPECT_STREQ(CONFIG_GetCurrentIcon(), "media/noicon.bmp");
    sim::WriteFile("modelico/mine.bmp", "BM");
    // Found without reading the model again, so the existence of the file is looked up at the time
    // of the call.
    EXPECT_STREQ(CONFIG_GetCurrentIcon(), "modelico/mine.bmp");
    EXPECT_TRUE(HasLine(Save(), "icon=mine.bmp"));

    // Has room for 23 characters and the terminator, the length at which long icon paths are cut.
    char name[24];
    CONFIG_ParseIconName(name, "x.bmp");
    EXPECT_STREQ(name, "modelico/x.bmp");
    EXPECT_EQ(CONFIG_ParseModelType("PLANE"), MODELTYPE_PLANE);
    EXPECT_EQ(CONFIG_ParseModelType("Multi"), MODELTYPE_MULTI);
    sim::ClearConsole();
    // An unknown type is reported and becomes a helicopter, so the result alone doesn't tell it
    // from a real one.
    EXPECT_EQ(CONFIG_ParseModelType("boat"), MODELTYPE_HELI);
    EXPECT_EQ(sim::Console(), "Unknown model type: boat\n");
}

TEST_F(ModelFile, TemplateReplacesOnlyTheMixing) {
    // Sets something in nearly every section, so that the checks below can separate what a
    // template leaves alone from what it replaces. Travel is 90 and scale 80, both away from their
    // defaults, so that a reset of them is visible.
    Load("name=Keep\ntype=plane\n[radio]\nprotocol=ZARN\nnum_channels=6\n"
         "[channel1]\nreverse=1\nmax=90\nscalar=80\ntemplate=complex\n[mixer]\nsrc=AIL\ndest=Ch1\n"
         "[virtchan1]\nname=V\n[trim1]\nsrc=AIL\n[timer1]\nsrc=THR\n[safety]\nAuto=min\n"
         "[swash]\ntype=90\n");
    sim::WriteFile("template/one.ini", "template=One\n[channel2]\ntemplate=simple\n"
                                       "[mixer]\nsrc=ELE\ndest=Ch2\n[trim2]\nsrc=ELE\n");
    sim::ClearConsole();
    EXPECT_EQ(CONFIG_ReadTemplate("one.ini"), 1);
    EXPECT_EQ(sim::Console(), "");
    EXPECT_STREQ(Model.name, "Keep");
    EXPECT_EQ(Model.type, MODELTYPE_PLANE);
    EXPECT_EQ(Model.protocol, PROTOCOL_ZARN);
    EXPECT_EQ(Model.num_channels, 6);
    EXPECT_STREQ(Model.virtname[0], "V");
    EXPECT_EQ(Model.timer[0].src, INP_THROTTLE);
    EXPECT_EQ(Model.safety[0], SAFE_MIN);
    // The limits keep what is not travel or scale.
    EXPECT_EQ(Model.limits[0].flags, CH_REVERSE);
    // Back to the default from 90, and the scale below from 80, although the template doesn't
    // mention channel 1. The reverse flag of the same channel is kept.
    EXPECT_EQ(Model.limits[0].max, 150);
    EXPECT_EQ(Model.limits[0].servoscale, 100);
    // Mixing, templates, trims and swash come from the template.
    EXPECT_EQ(UsedMixers(), 1);
    EXPECT_EQ(Model.mixers[0].src, INP_ELEVATOR);
    // Channels that the template doesn't name lose their old template too, or channel 1 would stay
    // complex without a mixer.
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_NONE);
    EXPECT_EQ(Model.templates[1], MIXERTEMPLATE_SIMPLE);
    // The model's own trim 1 is gone; trims are replaced as a set, not merged.
    EXPECT_EQ(Model.trims[0].src, 0);
    EXPECT_EQ(Model.trims[1].src, INP_ELEVATOR);
    EXPECT_EQ(Model.trims[0].step, 1);
    EXPECT_EQ(Model.swash_type, SWASH_TYPE_NONE);
}

TEST_F(ModelFile, TemplateInElevatorFirstOrderFollowsTheProtocol) {
    Load("[radio]\nprotocol=DSMX\n");
    sim::WriteFile("template/thr.ini", "automap=1\n[channel3]\ntemplate=simple\nmax=110\n"
                                       "[mixer]\nsrc=THR\ndest=Ch3\n");
    EXPECT_EQ(CONFIG_ReadTemplate("thr.ini"), 1);
    // With automap=1 the channels of the template are renumbered to suit the protocol. DSMX wants
    // throttle on the first channel, so Ch3 of the template lands at index 0. The mixer, the
    // channel's template and its limits have to move together, as the next two checks show.
    EXPECT_EQ(Model.mixers[0].dest, 0); // throttle first
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_SIMPLE);
    EXPECT_EQ(Model.limits[0].max, 110);
}

TEST_F(ModelFile, TemplateByIndex) {
    // Without the folder the call must fail with a message of its own, not with the one for an
    // index out of range.
    fs::remove_all(root + "/template");
    sim::ClearConsole();
    EXPECT_EQ(CONFIG_ReadTemplateByIndex(1), 0);
    EXPECT_EQ(sim::Console(), "Failed to read dir 'template'\n");

    fs::create_directory(root + "/template");
    // Not an .ini file, so it must not be counted when the index is looked up.
    sim::WriteFile("template/notes.txt", "x");
    // The upper case extension shows that case is ignored when picking the .ini files.
    std::vector<std::string> names = {"a.ini", "b.INI", "c.ini"};
    // File number i sets trim i + 1 and no other, so the trim found after loading tells which file
    // was read.
    for (size_t i = 0; i < names.size(); i++)
        sim::WriteFile("template/" + names[i], "[trim" + std::to_string(i + 1) + "]\nsrc=AIL\n");
    // The k-th .ini file in directory order, which is by name.
    std::vector<std::string> order = {"a.ini", "b.INI", "c.ini"};
    for (int k = 1; k <= 3; k++) {
        SCOPED_TRACE(k);
        // Reads a plain model first, so that a trim from the previous round can't satisfy the
        // check.
        Load("name=T\n");
        EXPECT_EQ(CONFIG_ReadTemplateByIndex((u8)k), 1);
        // Turns the first letter of the file name into a trim index: "b.INI" gives 1, the second
        // trim.
        int trim = order[k - 1][0] - 'a';
        EXPECT_EQ(Model.trims[trim].src, INP_AILERON);
    }
    sim::ClearConsole();
    EXPECT_EQ(CONFIG_ReadTemplateByIndex(5), 0);
    // The number in the message is not the index asked for: it is 2, which is 5 less the three
    // .ini files present.
    EXPECT_EQ(sim::Console(), "Failed to find template #2\n");

    sim::ClearConsole();
    EXPECT_EQ(CONFIG_ReadTemplate("none.ini"), 0);
    EXPECT_EQ(sim::Console(), "Failed to parse Model file: template/none.ini\n");
}

TEST_F(ModelFile, NameParsers) {
    // The comparison ignores case and treats an underscore as a space, but no other character is
    // interchangeable, as the "-" below shows. A string that is the beginning of the other sorts
    // first.
    EXPECT_EQ(mapstrcasecmp("RUD DR0", "rud_dr0"), 0);
    EXPECT_EQ(mapstrcasecmp("a_b", "A B"), 0);
    EXPECT_EQ(mapstrcasecmp("", ""), 0);
    EXPECT_EQ(mapstrcasecmp("ab", "abc"), -1);
    EXPECT_EQ(mapstrcasecmp("abd", "abc"), 1);
    EXPECT_NE(mapstrcasecmp("a-b", "a_b"), 0);

    // Output channels begin at 19, virtual ones at 31 and trainer inputs end at 48. A leading "!"
    // adds 128, so "!ELE" is 128 + 2 = 130. Stick names are aliases of the plain inputs: RIGHT_H
    // has the same number as AIL.
    const struct {
        const char *name;
        int src;
    } sources[] = {
        {"None", 0},   {"AIL", 1},     {"fmode2", 18},    {"Ch1", 19},
        {"CH12", 30},  {"Virt10", 40}, {"PPM8", 48},      {"RIGHT_H", 1},
        {"LEFT_V", 2}, {"right v", 3}, {"LEFT_H", 4},     {"GEAR", 12},
        {"DR0", 9},    {"!ELE", 130},  {"!RIGHT_V", 131}, {"!Virt1", 128 + 31},
    };
    sim::ClearConsole();
    for (const auto &s : sources)
        EXPECT_EQ(get_source("s", s.name), s.src) << s.name;
    EXPECT_EQ(sim::Console(), "");
    // Counting on from Ch1 at 19, Ch13 would be 31, which is Virt1. The channel number must
    // therefore be checked, and the name refused.
    EXPECT_EQ(get_source("sec", "Ch13"), 0);
    EXPECT_EQ(sim::Console(), "sec: Could not parse Source Ch13\n");

    sim::ClearConsole();
    EXPECT_EQ(get_button("b", "None"), 0);
    EXPECT_EQ(get_button("b", "trimlv-"), 1);
    EXPECT_EQ(get_button("b", "Exit"), 18);
    EXPECT_EQ(sim::Console(), "");
    // None and an unknown button both give 0; the message on the console is what separates them.
    EXPECT_EQ(get_button("b", "Menu"), 0);
    EXPECT_EQ(sim::Console(), "b: Could not parse Button Menu\n");
}

// The last argument selects the element type, and the arrays here must match it: 0 for signed
// bytes, 1 for unsigned bytes, 2 for signed 16-bit values. The result is the number of values
// stored.
TEST_F(ModelFile, IntegerLists) {
    s8 s8v[4] = {9, 9, 9, 9};
    EXPECT_EQ(parse_int_list("10,-20,300,-300", s8v, 4, 0), 4);
    // The signed range is symmetrical: -300 becomes -127, not -128.
    EXPECT_EQ(std::vector<int>(s8v, s8v + 4), (std::vector<int>{10, -20, 127, -127}));
    u8 u8v[3] = {9, 9, 9};
    EXPECT_EQ(parse_int_list("-5,256,7", u8v, 3, 1), 3);
    // Unsigned bytes are limited at both ends, -5 to 0 and 256 to 255.
    EXPECT_EQ(std::vector<int>(u8v, u8v + 3), (std::vector<int>{0, 255, 7}));
    s16 s16v[5] = {};
    // Reading stops at "x", so the 5 after it is not stored and the count is 2. In "1-2" the
    // digits are gathered to 12 and the sign is applied to the whole.
    EXPECT_EQ(parse_int_list("1-2,40000,x,5", s16v, 5, 2), 2); // "-" anywhere negates
    EXPECT_EQ(s16v[0], -12);
    // Unlike bytes, 16-bit values are not limited but cut to size: 40000 - 65536 = -25536.
    EXPECT_EQ(s16v[1], (s16)40000);
    EXPECT_EQ(parse_int_list("1,2,3,4", s16v, 2, 2), 2); // at most max_count
    EXPECT_EQ(parse_int_list("", s16v, 2, 2), 0);
    // A comma at the end adds no further value, and an empty string above gives none at all.
    EXPECT_EQ(parse_int_list("7,", s16v, 2, 2), 1);
    EXPECT_EQ(parse_int_list("99999999999999999999", s16v, 1, 2), 1); // no overflow
}

// The files we ship load without a console line and are written back as they are.
class ShippedFiles : public ModelFile {
  protected:
    // Goes past ModelFile::SetUp straight to the base class, because the shipped layouts and
    // hardware.ini take the place of the test layout and the hand-fitted modules. copy_file throws
    // if the target exists, so the new file system must have these folders but no files of the
    // same names in them.
    void SetUp() override {
        SimTest::SetUp();
        root = sim::MakeFileSystem();
        for (const char *dir : {"models", "template", "layout"})
            for (const auto &entry : fs::directory_iterator(Shipped() / dir))
                fs::copy_file(entry.path(), fs::path(root) / dir / entry.path().filename());
        fs::copy_file(Shipped() / "hardware.ini", fs::path(root) / "hardware.ini");
        ASSERT_TRUE(FS_Mount(NULL, NULL));
        // Has to come after the copying and the mount, since the settings are read from the
        // mounted file system.
        CONFIG_LoadTx();
        sim::ClearConsole();
    }
    static std::vector<std::string> Files(const char *dir) {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(Shipped() / dir))
            names.push_back(entry.path().filename().string());
        // Directories are walked in no particular order; sorting makes the runs and their traces
        // repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ShippedFiles, ModelsRoundTrip) {
    std::vector<std::string> models = Files("models");
    // default.ini and models 1 to 10, the files the loop goes through. A model added to or removed
    // from the shipped files fails here, as a reminder to adapt the loop.
    ASSERT_EQ(models.size(), 11u);
    for (int n = 0; n <= 10; n++) {
        std::string file = n ? "model" + std::to_string(n) + ".ini" : "default.ini";
        SCOPED_TRACE(file);
        // Taken from the source tree and not from the copy, because Save overwrites the copy.
        std::string text = Text(Shipped() / "models" / file);
        sim::ClearConsole();
        CONFIG_ReadModel((u8)n);
        EXPECT_EQ(sim::Console(), "");
        // Also shows that every shipped model carries a name, for a generated one would count as a
        // change.
        EXPECT_FALSE(CONFIG_IsModelChanged());
        EXPECT_EQ(Save((u8)n), text);
        EXPECT_EQ(sim::Console(), "");
    }
    CONFIG_ReadModel(2);
    EXPECT_EQ(Model.mixer_mode, MIXER_STANDARD);
    EXPECT_EQ(Model.swash_type, SWASH_TYPE_120);
    EXPECT_EQ(Model.type, MODELTYPE_HELI);
    CONFIG_ReadModel(3);
    EXPECT_EQ(Model.type, MODELTYPE_MULTI);
}

// Applied to a cleared model, every line of a template is in the model written afterwards, in
// its order; only the keys that are never written are missing.
TEST_F(ShippedFiles, TemplatesLoadAndRoundTrip) {
    std::vector<std::string> templates = Files("template");
    // Checked by name because this template is loaded on its own at the end of the test.
    EXPECT_NE(std::find(templates.begin(), templates.end(), "heli_std.ini"), templates.end());
    for (const std::string &name : templates) {
        SCOPED_TRACE(name);
        EXPECT_LE(name.size(), 12u); // the file system lists 8.3 names
        // Written anew for each template, so that the model starts out cleared and nothing from
        // the previous round can supply a line.
        sim::WriteFile("models/model11.ini", "name=T\n");
        CONFIG_ReadModel(11);
        sim::ClearConsole();
        EXPECT_EQ(CONFIG_ReadTemplate(name.c_str()), 1);
        EXPECT_EQ(sim::Console(), "");
        std::string written = Save(11);
        std::vector<std::string> out = Lines(written);
        // Position in the written file up to which lines have been matched. The search goes on
        // from there and not from the top, which is what enforces the order.
        size_t at = 0;
        for (const std::string &line : Lines(Text(Shipped() / "template" / name))) {
            // The title of the template, at its top, is not part of a model. Once a line has
            // matched, "template=" belongs to a channel and has to be found.
            if (line.rfind("template=", 0) == 0 && at == 0) continue;
            // An instruction to the template reader that has no field in the written model.
            if (line == "automap=1") continue;
            while (at < out.size() && out[at] != line)
                at++;
            // After one miss the position stays beyond the end, so the lines that follow are
            // reported as well. The first failure is the one to look at.
            EXPECT_LT(at, out.size()) << "missing or out of order: " << line;
            at++;
        }
        CONFIG_ReadModel(11);
        EXPECT_EQ(sim::Console(), "");
        // Saving after a fresh read gives the same text, so the written model loses nothing on its
        // way through the reader.
        EXPECT_EQ(Save(11), written);
    }
    // The standard helicopter template makes a model the standard pages accept.
    sim::WriteFile("models/model11.ini", "name=T\n[radio]\nprotocol=DSMX\n");
    CONFIG_ReadModel(11);
    EXPECT_EQ(CONFIG_ReadTemplate("heli_std.ini"), 1);
    // The mode has to come from the template, as the model written just above doesn't set it.
    EXPECT_EQ(Model.mixer_mode, MIXER_STANDARD);
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_COMPLEX);
}

TEST_F(ShippedFiles, LayoutsLoad) {
    std::vector<std::string> layouts = Files("layout");
    EXPECT_GE(layouts.size(), 3u);
    for (const std::string &name : layouts) {
        SCOPED_TRACE(name);
        // The telemetry layout names FrSky values.
        CONFIG_ReadModel(1);
        sim::ClearConsole();
        EXPECT_EQ(CONFIG_ReadLayout(("layout/" + name).c_str()), 1);
        EXPECT_EQ(sim::Console(), "");
        // Model was read from slot 1 but is saved to 11, so the shipped model that each round
        // starts from is not overwritten.
        std::string written = Save(11);
        std::string layout = Text(Shipped() / "layout" / name);
        // The layout is the last section of a model file, so everything from its heading to the
        // end must equal the layout file, which has to start with that heading too. Without the
        // heading, substr would throw and fail the test.
        EXPECT_EQ(written.substr(written.find("[gui-320x240]")), layout);
    }
}

// Cut anywhere, filled with noise or with overlong lines, a model file reads without harm.
TEST_F(ModelFile, DamagedFilesLoad) {
    std::string full = Text(Shipped() / "models" / "model2.ini");
    ASSERT_GT(full.size(), 100u);
    // Reads the text, checks what other code relies on in the record and writes it back. An ASSERT
    // in here leaves the lambda and not the test, so the remaining inputs are still tried.
    auto check = [&](const std::string &text) {
        sim::WriteFile("models/model1.ini", text);
        CONFIG_ReadModel(1);
        int used = UsedMixers();
        for (int i = 0; i < NUM_MIXERS; i++) {
            // Slots before the first empty one need a destination within the channels, virtual
            // ones included; slots after it must be empty, so no mixer is hidden behind a gap.
            if (i < used)
                ASSERT_LT(Model.mixers[i].dest, NUM_CHANNELS);
            else
                ASSERT_EQ(Model.mixers[i].src & 0x7F, 0);
        }
        // The name has to be terminated within its array, however long the line in the file was.
        ASSERT_EQ(Model.name[sizeof(Model.name) - 1], 0);
        // The result is not looked at: the point is that whatever was read can be passed through
        // the writer.
        CONFIG_WriteModel(1);
    };
    // The first cut, at 0, gives an empty file. The step of 7 makes the cuts fall at varying
    // places within headings, keys and values.
    for (size_t cut = 0; cut < full.size(); cut += 7)
        check(full.substr(0, cut));
    // A fixed seed gives the same inputs in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; round++) {
        std::string text = full;
        // Damages up to 20 bytes, fewer if a position is drawn twice, so most of the file stays
        // readable and the reader gets deep into it.
        for (int k = 0; k < 20; k++)
            text[rng() % text.size()] = (char)(rng() % 256);
        check(text);
    }
    for (int round = 0; round < 50; round++) {
        // Between 1 and 3000 bytes of pure noise, with zero bytes and line ends among the possible
        // values.
        std::string noise(1 + rng() % 3000, ' ');
        for (char &c : noise)
            c = (char)(rng() % 256);
        check(noise);
    }
    // One overlong part for each kind of text: a name, a section heading, a source, a destination,
    // a list of points made of a single huge number, and a layout element.
    check("name=" + std::string(5000, 'n') + "\n[" + std::string(400, 's') +
          "]\nsrc=" + std::string(3000, 'A') + "\n[mixer]\nsrc=AIL\ndest=" + std::string(300, 'C') +
          "\npoints=" + std::string(2000, '9') +
          "\n[gui-320x240]\nToggle=" + std::string(1000, '1') + "\n");
}

} // namespace
