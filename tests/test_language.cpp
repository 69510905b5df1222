/*
 * Checks how a language file is found, parsed and used to translate texts. A test writes lang.*
 * files into a simulated file system, loads one by number with CONFIG_ReadLang, then compares what
 * _tr returns, the number left in Transmitter.language and the messages on the simulated console.
 * The loaded translations, the on/off state and the console text outlive a single call, so the
 * fixture clears the console after mounting and goes back to language 0 at the end. The last two
 * tests load the shipped files and feed overlong translations to the functions that build source
 * names.
 */
#include "sim_fixture.h"
#include "config/ini.h"
#include "config/language.h"
#include "inputs.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The expected values are 32-bit FNV-1 hashes with the upper half XORed onto the lower. The empty
// string gives the offset basis 0x811C9DC5, and 0x811C ^ 0x9DC5 = 0x1CD9. FNV-1a, which swaps the
// multiply and XOR steps, would give other values for "a" and "foobar".
TEST(LanguageHash, FoldedFnv1) {
    EXPECT_EQ(fnv_16_str(""), 0x1CD9);
    EXPECT_EQ(fnv_16_str("a"), 0x5872);
    EXPECT_EQ(fnv_16_str("foobar"), 0x8392);
}

// fix_crlf edits the buffer in place and returns the new length. The text ends at the first
// carriage return or line feed, so "a\rb" keeps just "a". A backslash before n or t turns into the
// control character, other backslashes stay, even at the end. With two backslashes before an n,
// the first stays and the second pairs with the n.
TEST(LanguageHash, FixCrlf) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"abc\r\n", "abc"},  {"abc\n", "abc"},   {"a\rb", "a"},        {"a\\nb", "a\nb"},
        {"a\\tb\n", "a\tb"}, {"x\\", "x\\"},     {"\\q", "\\q"},       {"", ""},
        {"\\\\n", "\\\n"},   {"\\n\\n", "\n\n"}, {"end\\\n", "end\\"},
    };
    for (const auto &c : cases) {
        char buf[32];
        strcpy(buf, c.in);
        EXPECT_EQ(fix_crlf(buf), strlen(c.out)) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

class Language : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        root = sim::MakeFileSystem();
        ASSERT_TRUE(FS_Mount(NULL, NULL));
        // Cleared last, so that the messages a test compares come from its own loading and not
        // from the mount.
        sim::ClearConsole();
    }
    void TearDown() override {
        // The loaded language is global state. Without this the next test would start with the
        // translations of this one.
        CONFIG_ReadLang(0);
        SimTest::TearDown();
    }
    // The only language file, so that it is number 1 whatever order the folder lists.
    void Only(const std::string &text) {
        std::filesystem::remove_all(root + "/language");
        std::filesystem::create_directory(root + "/language");
        sim::WriteFile("language/lang.test", text);
    }
    std::string root;
};

TEST_F(Language, PairsTranslateAndOtherTextsStay) {
    // The first line names the language. The comment and the stray line neither start with a colon
    // nor follow a line that does, so they are skipped. The last pair combines an escaped line
    // feed inside a translation with a CRLF line end.
    Only("Testish\n# a comment\n\n:Exit\nQuitter\n\nstray line\n:Two lines\nOne\\nTwo\r\n");
    CONFIG_ReadLang(1);
    EXPECT_EQ(Transmitter.language, 1);
    EXPECT_STREQ(_tr("Exit"), "Quitter");
    EXPECT_STREQ(_tr("Two lines"), "One\nTwo");
    const char *untranslated = "Save";
    // Compares pointers, not characters: a text without a translation comes back as the very
    // pointer passed in, so the result lives no longer than the argument.
    EXPECT_EQ(_tr(untranslated), untranslated);
    EXPECT_EQ(sim::Console(), "");

    CONFIG_ReadLang(0);
    EXPECT_EQ(Transmitter.language, 0);
    EXPECT_STREQ(_tr("Exit"), "Exit");
}

// Asking for a language that is not there is not reported: the number falls back to 0 and the
// console stays empty, whether the folder has too few files or does not exist.
TEST_F(Language, MissingFilesLeaveEnglish) {
    Only(":Exit\nQuitter\n");
    sim::WriteFile("language/readme.txt", ":Exit\nWrong\n");
    CONFIG_ReadLang(2); // only one "lang" file
    EXPECT_EQ(Transmitter.language, 0);
    EXPECT_STREQ(_tr("Exit"), "Exit");

    CONFIG_ReadLang(1); // readme.txt does not count
    EXPECT_STREQ(_tr("Exit"), "Quitter");

    std::filesystem::remove_all(root + "/language");
    CONFIG_ReadLang(1);
    EXPECT_EQ(Transmitter.language, 0);
    EXPECT_STREQ(_tr("Exit"), "Exit");
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(Language, NamesMatchWithoutRegardToCase) {
    std::filesystem::remove_all(root + "/language");
    std::filesystem::create_directory(root + "/language");
    sim::WriteFile("language/LANG.XX", ":Exit\nUit\n");
    CONFIG_ReadLang(1);
    EXPECT_EQ(Transmitter.language, 1);
    EXPECT_STREQ(_tr("Exit"), "Uit");
}

TEST_F(Language, UnopenableFileIsReported) {
    std::filesystem::remove_all(root + "/language");
    std::filesystem::create_directory(root + "/language");
    // A dangling link shows up in the folder listing and so gets number 1, but opening it fails.
    // Unlike a number without a file, this case leaves a message.
    std::filesystem::create_symlink(root + "/nowhere", root + "/language/lang.bad");
    CONFIG_ReadLang(1);
    EXPECT_EQ(Transmitter.language, 0);
    EXPECT_EQ(sim::Console(), "Couldn't open language file: language/lang.bad\n");
}

// A key at the end of the file with no translation after it is dropped, and "Exit" stays English.
// The language number still becomes 1, even for an empty file, since the file itself could be
// opened.
TEST_F(Language, FileCutShort) {
    const struct {
        const char *text;
        const char *exit;
    } cases[] = {
        {":Exit\nQuitter", "Quitter"}, // no line feed at the end
        {":Save\nSichern\n:Exit", "Exit"},
        {":Save\nSichern\n:Exi", "Exit"},
        {":Exit\n", "Exit"},
        {":", "Exit"},
        {"", "Exit"},
    };
    for (const auto &c : cases) {
        Only(c.text);
        CONFIG_ReadLang(1);
        EXPECT_EQ(Transmitter.language, 1) << c.text;
        EXPECT_STREQ(_tr("Exit"), c.exit) << c.text;
    }
}

// The part of a line beyond 299 characters is dropped; it never becomes a line of its own.
TEST_F(Language, OverlongLinesAreCut) {
    // The 299 characters use up the line, so ":Exit" behind them is cut away. "Wrong" then follows
    // no key and is ignored, and the pair for "Up" shows that reading picks up again after the
    // line feed.
    std::string long_translation(299, 'S'); // the line goes on with what looks like a pair
    Only(":Save\n" + long_translation + ":Exit\nWrong\n:Up\nAuf\n");
    CONFIG_ReadLang(1);
    EXPECT_EQ(std::string(_tr("Save")), std::string(299, 'S'));
    EXPECT_STREQ(_tr("Exit"), "Exit");
    EXPECT_STREQ(_tr("Up"), "Auf");

    // The limit includes the colon: 299 characters leave 298 for the English text, so the pair is
    // found under 298 letters, not 500.
    std::string long_english(500, 'E');
    Only(":" + long_english + "\nLang\n:Exit\nQuitter\n");
    CONFIG_ReadLang(1);
    EXPECT_STREQ(_tr(std::string(298, 'E').c_str()), "Lang");
    EXPECT_STREQ(_tr("Exit"), "Quitter");
}

TEST_F(Language, RandomBytesLoadSafely) {
    // A fixed seed gives the same bytes on each run. The check on "Exit" needs that: texts are
    // matched by a 16-bit hash, so other noise could hit the hash of "Exit" by chance.
    std::mt19937 gen(7);
    const char alphabet[] = ":\n\r\\nt%sd\0abc\xff\xc3";
    for (int round = 0; round < 20; round++) {
        std::string text;
        size_t len = 2000 + gen() % 20000;
        for (size_t i = 0; i < len; i++) {
            // About two bytes in three come from the alphabet, which is rich in colons, line ends,
            // backslashes and percent signs. The - 1 leaves out the terminator, while the NUL
            // inside the literal can still be drawn.
            text += (gen() % 3) ? alphabet[gen() % (sizeof(alphabet) - 1)] : (char)(gen() & 0xFF);
        }
        Only(text);
        CONFIG_ReadLang(1);
        EXPECT_EQ(Transmitter.language, 1);
        EXPECT_STREQ(_tr("Exit"), "Exit");
        char buf[400];
        tfp_snprintf(buf, sizeof(buf), _tr("EXPO %d"), 5); // a format stays a safe format
    }
}

// English texts whose hashes all differ.
std::vector<std::string> distinct_texts(size_t count) {
    std::vector<std::string> texts;
    std::set<u16> hashes;
    // insert reports false for a hash already in the set, and that text is skipped. count must not
    // exceed 65536, the number of 16-bit values, or the loop could not finish.
    for (int i = 0; texts.size() < count; i++) {
        std::string s = "text" + std::to_string(i);
        if (hashes.insert(fnv_16_str(s.c_str())).second) texts.push_back(s);
    }
    return texts;
}

TEST_F(Language, FullTableKeepsWhatWasRead) {
    // Index 428 is the last pair in force, index 429 the first one refused and the one named in
    // the message. One more pair follows in the file; the single message shows that loading stops
    // instead of reporting each further pair.
    std::vector<std::string> english = distinct_texts(431);
    std::string text;
    for (const std::string &e : english)
        text += ":" + e + "\nT" + e + "\n";
    Only(text);
    CONFIG_ReadLang(1);
    EXPECT_EQ(Transmitter.language, 1);
    EXPECT_EQ(_tr(english[0].c_str()), "T" + english[0]);
    EXPECT_EQ(_tr(english[428].c_str()), "T" + english[428]);
    EXPECT_EQ(_tr(english[429].c_str()), english[429]);
    EXPECT_EQ(sim::Console(), "Only 430 strings are supported aborting @ " + english[429] + "\n");
}

TEST_F(Language, FullTextStoreKeepsWhatWasRead) {
    std::vector<std::string> english = distinct_texts(40);
    std::string text;
    // With its terminator a translation takes 291 bytes, and 28 * 291 = 8148 leaves only 44 of
    // 8192. At 290 characters it is also below the 299-character line limit, so it is the full
    // store and not the line cut that ends the loading.
    std::string translation(290, 'x');
    for (const std::string &e : english)
        text += ":" + e + "\n" + translation + "\n";
    Only(text);
    CONFIG_ReadLang(1);
    // 28 translations of 291 bytes fit into 8192, the 29th does not.
    EXPECT_EQ(_tr(english[27].c_str()), translation);
    EXPECT_EQ(_tr(english[28].c_str()), english[28]);
    EXPECT_EQ(sim::Console(), "Out of space processing " + english[28] + "\n");
}

// A translation that is used as a format must keep the conversions of the English text.
TEST_F(Language, FormatsMustKeepTheirConversions) {
    // Conversions must agree in number, order, type and width: "%5d" does not stand in for "%d",
    // nor may two conversions swap places. "%%" takes no argument, so a translation may add it, as
    // in "100%% sure".
    const struct {
        const char *english;
        const char *translation;
        bool used;
    } cases[] = {
        {"EXPO %d", "Expo %d", true},
        {"EXPO %d", "%s", false},
        {"EXPO %d", "Expo", false},
        {"EXPO %d", "Expo %5d", false},
        {"EXPO %d", "%d %d", false},
        {"Plain", "100%% sure", true},
        {"%d of %s", "%d von %s", true},
        {"%d of %s", "%s: %d", false},
        {"%d%%", "%d %%", true},
        {"Free 50%", "50% frei", true},
        {"Width %04d", "Breite %04d", true},
        {"Width %04d", "Breite %4d", false},
    };
    for (const auto &c : cases) {
        Only(std::string(":") + c.english + "\n" + c.translation + "\n");
        // A refused translation leaves a message and an accepted one does not, so the messages of
        // the case before must be gone.
        sim::ClearConsole();
        CONFIG_ReadLang(1);
        EXPECT_STREQ(_tr(c.english), c.used ? c.translation : c.english) << c.translation;
        EXPECT_EQ(sim::Console().empty(), c.used) << c.translation;
    }
}

TEST_F(Language, SameHashGetsTheFirstPair) {
    std::map<u16, std::string> seen;
    std::string first, second;
    // With 16-bit hashes a collision is certain by the 65537th text and usually comes after a few
    // hundred. emplace keeps the entry that is already there, so it->second is the earlier text
    // with the same hash.
    for (int i = 0; second.empty(); i++) {
        std::string s = "k" + std::to_string(i);
        auto [it, fresh] = seen.emplace(fnv_16_str(s.c_str()), s);
        if (!fresh) {
            first = it->second;
            second = s;
        }
    }
    // The text found later is written first, which shows that the order in the file decides. Both
    // lookups give "First" because only the hash tells texts apart.
    Only(":" + second + "\nFirst\n:" + first + "\nSecond\n");
    CONFIG_ReadLang(1);
    EXPECT_STREQ(_tr(first.c_str()), "First");
    EXPECT_STREQ(_tr(second.c_str()), "First");
}

TEST_F(Language, SwitchingTranslationOff) {
    Only(":Exit\nQuitter\n");
    CONFIG_ReadLang(1);

    CONFIG_EnableLanguage(0);
    EXPECT_STREQ(_tr("Exit"), "Exit");
    CONFIG_EnableLanguage(1);
    EXPECT_STREQ(_tr("Exit"), "Quitter");

    // Switch-offs pair up with switch-ons; a stray switch-on changes nothing.
    CONFIG_EnableLanguage(0);
    CONFIG_EnableLanguage(0);
    CONFIG_EnableLanguage(1);
    EXPECT_STREQ(_tr("Exit"), "Exit");
    CONFIG_EnableLanguage(1);
    EXPECT_STREQ(_tr("Exit"), "Quitter");
    // If this extra switch-on were counted, it would cancel the single switch-off further down,
    // and "Exit" would be translated there.
    CONFIG_EnableLanguage(1);
    EXPECT_STREQ(_tr("Exit"), "Quitter");

    // A file read while translation is off leaves it off, and on again afterwards.
    sim::WriteFile("tx.ini", "a=1\n");
    CONFIG_EnableLanguage(0);
    // CONFIG_IniParse turns translation off while it reads and on again at the end. That inner
    // pair must not undo the switch-off made just before by the caller.
    CONFIG_IniParse(
        "tx.ini", [](void *, const char *, const char *, const char *) { return 1; }, NULL);
    EXPECT_STREQ(_tr("Exit"), "Exit");
    // A language loaded meanwhile waits for the switch-on.
    Only(":Exit\nBeenden\n");
    CONFIG_ReadLang(1);
    EXPECT_STREQ(_tr("Exit"), "Exit");
    CONFIG_EnableLanguage(1);
    EXPECT_STREQ(_tr("Exit"), "Beenden");
}

TEST_F(Language, OffWhileAConfigurationFileIsRead) {
    Only(":Exit\nQuitter\n");
    CONFIG_ReadLang(1);
    sim::WriteFile("tx.ini", "a=1\nb=2\n");
    // A lambda passed as a plain function pointer cannot capture, but it can use a static local.
    // The vector keeps its contents between runs of the test, hence the clear.
    static std::vector<std::string> during;
    during.clear();
    EXPECT_EQ(CONFIG_IniParse(
                  "tx.ini",
                  [](void *, const char *, const char *, const char *) {
                      during.push_back(_tr("Exit"));
                      return 1;
                  },
                  NULL),
              0);
    // Two keys in the file mean two calls of the handler, both seeing English. Afterwards
    // translation is on again without a call by the test.
    EXPECT_EQ(during, std::vector<std::string>({"Exit", "Exit"}));
    EXPECT_STREQ(_tr("Exit"), "Quitter");
}

// The shipped translations.

std::string source_file(const std::string &path) {
    std::filesystem::path fs =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "filesystem" / "zarn8" / path;
    std::ifstream in(fs, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The order of a directory listing is unspecified, so the caller compares the names as a set.
std::vector<std::string> shipped_language_files() {
    std::vector<std::string> names;
    std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path().parent_path() /
                                "filesystem" / "zarn8" / "language";
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// Every text the firmware shows so far through the translation.
const char *const shown_texts[] = {
    "Save",
    "Exit",
    // curves
    "1-to-1",
    "Fixed",
    "Min/Max",
    "Zero/Max",
    "ABSVAL",
    "EXPO %d",
    "Deadband",
    "3 Point",
    "5 Point",
    "7 Point",
    "9 Point",
    "11 Point",
    "13 Point",
    "Unknown",
    // sources
    "None",
    "AIL",
    "ELE",
    "THR",
    "RUD",
    "RUD DR",
    "ELE DR",
    "AIL DR",
    "GEAR",
    "MIX",
    "FMODE",
    "Ch",
    "Virt",
    "PPM",
    // buttons
    "TRIMLV-",
    "TRIMLV+",
    "TRIMRV-",
    "TRIMRV+",
    "TRIMLH-",
    "TRIMLH+",
    "TRIMRH-",
    "TRIMRH+",
    "TRIM_L-",
    "TRIM_L+",
    "TRIM_R-",
    "TRIM_R+",
    "Left",
    "Right",
    "Down",
    "Up",
    "Enter",
    // mixer templates and modes
    "Simple",
    "Expo&DR",
    "Complex",
    "Cyclic1",
    "Cyclic2",
    "Cyclic3",
    "Advanced",
    "Standard",
};

// A shipped file that is added or removed must be changed in the set below too, and a text added
// to shown_texts needs a pair in each of the files.
TEST_F(Language, ShippedFilesLoadCleanlyAndCoverEveryText) {
    std::vector<std::string> files = shipped_language_files();
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()),
              std::set<std::string>({"lang.de", "lang.fr", "lang.es"}));
    for (const std::string &name : files) {
        std::string text = source_file("language/" + name);
        ASSERT_FALSE(text.empty()) << name;
        EXPECT_NE(text[0], ':') << name << ": the first line names the language";
        EXPECT_LE(name.size(), 12u) << name;

        // Each English text once, and no two with the same hash.
        std::map<u16, std::string> keys;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] != ':') continue;
            // The text after the colon is hashed as it stands. getline leaves a carriage return in
            // the line, so a file with CRLF line ends would fail the coverage check below.
            auto [it, fresh] = keys.emplace(fnv_16_str(line.c_str() + 1), line.substr(1));
            EXPECT_TRUE(fresh) << name << ": " << line << " and " << it->second;
        }

        Only(text);
        sim::ClearConsole();
        CONFIG_ReadLang(1);
        EXPECT_EQ(sim::Console(), "") << name;
        EXPECT_EQ(Transmitter.language, 1) << name;
        for (const char *english : shown_texts) {
            // _tr cannot reveal a gap, since it gives the English text both for a missing pair and
            // for a translation spelled the same. Coverage is therefore checked on the keys.
            EXPECT_TRUE(keys.count(fnv_16_str(english))) << name << " lacks " << english;
            EXPECT_STRNE(_tr(english), "") << name << ": " << english;
        }
        char expo[40];
        tfp_snprintf(expo, sizeof(expo), _tr("EXPO %d"), -35);
        EXPECT_NE(std::string(expo).find("-35"), std::string::npos) << name;
    }
}

} // namespace

// Every word a source name is made of, translated to a text longer than any name buffer.
TEST_F(Language, LongTranslationsOfNameWordsAreCutAtLoadAndNamesStayInTheirBuffer) {
    const char *words[] = {"None", "Ch", "Virt", "PPM", "AIL", "GEAR", "FMODE", "RUD DR"};
    std::string text;
    for (const char *w : words)
        text += std::string(":") + w + "\n" + std::string(290, 'x') + "\n";
    // A two-byte character straddling the cut must not be split.
    text += ":ELE DR\n" + std::string(27, 'y') + "\xC3\xA9" + std::string(50, 'y') + "\n";
    text += ":Exit\n" + std::string(200, 'e') + "\n"; // not a name word: kept whole
    Only(text);
    CONFIG_ReadLang(1);
    ASSERT_EQ(Transmitter.language, 1);
    EXPECT_EQ(strlen(_tr("Ch")), 28u);
    EXPECT_EQ(strlen(_tr("Exit")), 200u);
    EXPECT_EQ(std::string(_tr("ELE DR")), std::string(27, 'y'));
    EXPECT_NE(sim::Console().find("Translation of GEAR cut to 28 characters\n"), std::string::npos);

    // Sources of every kind, inverted and not, into a buffer just large enough and into a small
    // one: the guard bytes after each buffer stay untouched.
    for (unsigned src = 0; src <= 0xFF; src++) {
        // Two char arrays lie side by side without padding, so a write past the name lands in the
        // guard. The fill also exposes a missing terminator, because strlen would then run on into
        // the guard.
        struct {
            char name[INPUT_NAME_LEN];
            char guard[16];
        } big;
        memset(&big, 'G', sizeof(big));
        INPUT_SourceName(big.name, sizeof(big.name), src);
        EXPECT_LT(strlen(big.name), sizeof(big.name)) << src;
        EXPECT_EQ(std::string(big.guard, 16), std::string(16, 'G')) << src;
        struct {
            char name[5];
            char guard[16];
        } small;
        memset(&small, 'G', sizeof(small));
        INPUT_SourceNameAbbrevSwitch(small.name, sizeof(small.name), src);
        EXPECT_LE(strlen(small.name), 4u) << src;
        EXPECT_EQ(std::string(small.guard, 16), std::string(16, 'G')) << src;
    }
    char name[INPUT_NAME_LEN];
    // 0x80 inverts and 30 is channel 12: "!" plus 28 letters plus "12" makes 31 characters, or 32
    // bytes with the terminator. Raising the cut at load without INPUT_NAME_LEN could cost the
    // number at the end.
    EXPECT_EQ(std::string(INPUT_SourceName(name, sizeof(name), 0x80 | 30)),
              "!" + std::string(28, 'x') + "12");
}
