// The texts of the standard-mode, timer, trim, telemetry and data-log pages in every shipped
// language: each has a translation, and on every page each fits its box. Screens of every page
// are kept under TAVRIN_SCREENSHOT_DIR.

#include "page_checks.h"
#include "config/model.h"
#include "mixer_standard.h"
#include "telemetry.h"
#include "timer.h"

namespace {
using namespace page_test;

// Two tests share one fixture. The first looks up each string of this table in the language files;
// the second walks the pages once per language and reports texts that do not fit and objects that
// overlap, keeping a picture of each view. The table is plain data that the page walk does not
// read, so a text added to a page is looked up only once it is entered here too. Each pass of the
// walk loads its language and model before it opens a page, and leaves a page before it opens the
// next.
const char *const kTexts[] = {
    "Reversed",
    "Normal",
    "PIT",
    "Idle Up 1",
    "Idle Up 2",
    "Thr hold",
    "SwashType",
    "ELE Mix",
    "AIL Mix",
    "PIT Mix",
    "Servo",
    "Fly mode",
    "D/R&Exp -AIL",
    "D/R&Exp -ELE",
    "D/R&Exp -RUD",
    "Hold position",
    "Src",
    "LIN",
    "Channel",
    "AUX2",
    "Value",
    "Mode",
    "Enabled",
    "Switch",
    "L",
    "M",
    "H",
    "Manual",
    "Auto",
    "Timer%d",
    "Reset",
    "Reset sw",
    "Start",
    "Control",
    "stopwatch",
    "stop-prop",
    "countdown",
    "cntdn-prop",
    "permanent",
    "Set to",
    "actual value",
    "value to add or set",
    "Hour",
    "Minute",
    "Second",
    "Add",
    "Set",
    "resulting value",
    "Input",
    "Trim -",
    "Trim +",
    "Trim Step",
    "Momentary",
    "Toggle",
    "On/Off",
    "Trim",
    "Alarm",
    "Enable",
    "Sample Rate",
    "%d bytes left",
    "Select",
    "All",
    "None",
    "On",
    "Off",
    "Down",
    "Up",
    "AIL",
    "ELE",
    "RUD",
    "GEAR",
    "Ch",
};

class ModelPageTexts : public ModelPageTest {
  protected:
    // Hides the base fixture's SetUp, which therefore has to be called here. It runs before each
    // test, so both start from a fresh boot with model 4.
    void SetUp() override {
        ModelPageTest::SetUp();
        BindModel(4);
        BootToMain("current_model=4\nsplash_delay=1\n");
    }
    // The page as it is now: every text fits, and a picture of it.
    void Check(const std::string &language, const std::string &name) {
        sim::Advance(200);
        // ADD_FAILURE does not end the test, so one run reports the misfits of all the views and
        // languages.
        for (const std::string &unfit : UnfitTexts())
            ADD_FAILURE() << language << ", " << name << ": " << unfit;
        for (const std::string &overlap : OverlappingObjects())
            ADD_FAILURE() << language << ", " << name << ": " << overlap;
        // Taken after the checks, so a view that failed them has its picture too.
        Shot(language + "/" + name);
    }
    // The page stays open afterwards; the caller has to call Leave before opening another.
    void Visit(enum PageID id, const std::string &language, const std::string &name, int page = 0) {
        Open(id, page);
        Check(language, name);
    }
    void Leave() { LongPress(EXIT); }
    std::vector<std::string> Languages() {
        // English has no language file, so it is put in by hand and comes first.
        std::vector<std::string> languages = {"English"};
        for (const std::string &file : LanguageFiles()) {
            std::string text = sim::ReadFile("language/" + file);
            // A language file starts with the language's name on a line of its own. Without any
            // line break, find gives npos and the whole text would be taken as the name.
            languages.push_back(text.substr(0, text.find('\n')));
        }
        return languages;
    }
};

TEST_F(ModelPageTexts, EveryTextIsInEveryShippedTranslation) {
    std::vector<std::string> files = LanguageFiles();
    ASSERT_EQ(files.size(), 3u);
    for (const std::string &file : files) {
        // The added line break lets an entry on the very first line match as well, since the
        // search wants a break before the colon.
        std::string text = "\n" + sim::ReadFile("language/" + file);
        for (const char *english : kTexts) {
            // The breaks on both sides make this a whole-line match: "L" is not found in the line
            // ":LIN".
            size_t at = text.find(std::string("\n:") + english + "\n");
            ASSERT_NE(at, std::string::npos) << file << " lacks " << english;
            // Skips the break, the colon and the closing break. For "L" that is 1 + 3 = 4
            // characters, which leads to the first character of the next line.
            size_t start = at + strlen(english) + 3;
            std::string translation = text.substr(start, text.find('\n', start) - start);
            EXPECT_FALSE(translation.empty()) << file << ": " << english;
            // A colon here means that the next English entry follows at once and the translation
            // line is absent. After an empty translation the index is still defined: it yields the
            // terminating null.
            EXPECT_NE(translation[0], ':') << file << ": " << english;
        }
    }
}

TEST_F(ModelPageTexts, EveryPageFitsItsTextsInEveryLanguage) {
    std::vector<std::string> languages = Languages();
    // English and the three files that the other test counts.
    ASSERT_EQ(languages.size(), 4u);
    for (const std::string &language : languages) {
        SCOPED_TRACE(language);
        CONFIG_ReadLang((u8)LanguageIndex(language));
        // Read anew on each pass, because the pass before left its own timers, trims and telemetry
        // settings in Model. Type and channel count are set afterwards so that they hold whatever
        // the template says.
        ASSERT_TRUE(CONFIG_ReadTemplate("heli_std.ini"));
        Model.type = MODELTYPE_HELI;
        Model.num_channels = 12;
        for (enum PageID id :
             {PAGEID_REVERSE, PAGEID_SUBTRIM, PAGEID_FAILSAFE, PAGEID_TRAVELADJ, PAGEID_THROHOLD,
              PAGEID_GYROSENSE, PAGEID_SWASH, PAGEID_SWITCHASSIGN}) {
            Visit(id, language, PAGE_GetName(id));
            Leave();
        }
        // Channel 1 gets values that bring up other texts than the first visit did. The two travel
        // ends are separate fields, so both are set.
        Model.limits[0].flags |= CH_REVERSE | CH_FAILSAFE_EN;
        Model.limits[0].subtrim = -500;
        Model.limits[0].servoscale = 175;
        Model.limits[0].servoscale_neg = 175;
        Visit(PAGEID_REVERSE, language, "Reverse, one reversed");
        Leave();
        Visit(PAGEID_TRAVELADJ, language, "Travel adjust, at the ends", 4);
        Leave();
        Open(PAGEID_DREXP);
        // Two steps back are enough to get from the last of the three to the first.
        Arrows(gui_objs.u.stdmix.drexp.src, -1, 2); // aileron, then elevator and rudder
        for (int f = 0; f < 3; f++) {
            Check(language, "D-R & Exp " + std::to_string(f));
            Arrow(gui_objs.u.stdmix.drexp.src, 1);
        }
        Leave();
        for (enum PageID id : {PAGEID_THROCURVES, PAGEID_PITCURVES}) {
            Open(id);
            // Each mode is checked before the step to the next, so the step after the fourth check
            // goes unseen.
            for (int m = 0; m < 4; m++) {
                Check(language, std::string(PAGE_GetName(id)) + " " + std::to_string(m));
                Arrow(gui_objs.u.stdmix.curves.mode, 1);
            }
            Center(&gui_objs.u.stdmix.curves.lock[2].header); // a manual point
            Check(language, std::string(PAGE_GetName(id)) + " manual");
            Leave();
        }

        // The timers, each of another type, the permanent one at its largest value.
        CONFIG_ReadModel(4);
        // Adding 1 passes over type 0. Both time fields are filled whatever the type: 5940 s is 99
        // minutes, and 359999000 ms is 99:59:59.
        for (int t = 0; t < NUM_TIMERS; t++) {
            Model.timer[t].type = (enum TimerType)(t + 1);
            Model.timer[t].timer = 5940;
            Model.timer[t].val = 359999000;
            TIMER_Reset((unsigned)t);
        }
        Open(PAGEID_TIMER);
        Check(language, "Timers 1 2");
        // The count bounds the loop, so a list that does not scroll cannot hang the test.
        for (int i = 0; i < 16 && GUI_ScrollableCurrentRow(&gui_objs.u.timer.scrollable) < 2; i++)
            Press(DOWN);
        Check(language, "Timers 3 4");
        Leave();
        // Page 3 is the last of the four timers, counted from 0.
        Visit(PAGEID_SETTIMER, language, "Set permanent timer", 3);
        Leave();
        // Trim 0 keeps its step as read. 190 is the top step, shown as 100: the tenths take 1 to
        // 99 and the whole numbers from 10 take 100 to 190.
        Model.trims[1].step = TRIM_MOMENTARY;
        Model.trims[2].step = TRIM_ONOFF;
        Model.trims[3].step = 190;
        Visit(PAGEID_TRIM, language, "Trims");
        Leave();
        for (int i : {0, 1, 2}) {
            Visit(PAGEID_TRIMEDIT, language, "Trim editor " + std::to_string(i), i);
            Leave();
        }
        for (int type : {TELEM_ZARN, TELEM_DSM, TELEM_FRSKY}) {
            // Comes before the limits are asked for, since they belong to the telemetry set in
            // use.
            TELEMETRY_SetType(type);
            for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
                // Source 0 means no alarm, so alarm 0 watches source 1, alarm 1 source 2 and so
                // on.
                Model.telem_alarm[i] = (u8)(i + 1);
                Model.telem_alarm_val[i] = TELEMETRY_GetMaxValue(i + 1);
            }
            // One bit per alarm: 0x15 sets those of alarms 0, 2 and 4, so both comparison signs
            // appear on the page.
            Model.telem_flags = 0x15;
            Visit(PAGEID_TELEMCFG, language, "Telemetry config " + std::to_string(type));
            Leave();
            Visit(PAGEID_TELEMMON, language, "Telemetry monitor " + std::to_string(type));
            Leave();
            Visit(PAGEID_DATALOG, language, "Datalog " + std::to_string(type));
            Leave();
        }
        // The next language starts without alarm sources, as a sounding alarm can open the monitor
        // in place of the page under check.
        TELEMETRY_SetType(TELEM_ZARN);
        memset(Model.telem_alarm, 0, sizeof(Model.telem_alarm));
    }
}

} // namespace
