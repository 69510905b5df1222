/*
 * Feeds short texts to the INI reader and checks which keys reach the handler and what result
 * comes back. parse_text writes the text to a temporary file and hands it to ini_parse_file with
 * record as the handler; record stores each call in a Recorder and can be told to refuse a key or
 * to stop. The tests read a result of 0 as success, a positive one as the number of the first bad
 * line, counted from 1, and -1 as a file that could not be opened. The last test also loads a
 * language, to see that translation is off during CONFIG_IniParse.
 */
#include "sim_fixture.h"
#include "config/ini.h"
#include "config/language.h"

#include <string>
#include <vector>

namespace {

struct Entry {
    std::string section, name, value;
    bool operator==(const Entry &o) const {
        return section == o.section && name == o.name && value == o.value;
    }
};

// gtest picks this operator up and prints a failed comparison as readable text instead of raw
// bytes.
std::ostream &operator<<(std::ostream &os, const Entry &e) {
    return os << "[" << e.section << "] '" << e.name << "' = '" << e.value << "'";
}

struct Recorder {
    std::vector<Entry> entries;
    std::string refuse; // a key name the handler refuses
    std::string stop;   // a key name that stops the parse
};

// The return value steers the reader: 1 accepts the key, 0 marks its line as bad but lets the
// parse go on, and -1 ends it. The entry is stored before the names are compared, so refused and
// stopping keys are counted in entries too.
int record(void *user, const char *section, const char *name, const char *value) {
    Recorder *r = static_cast<Recorder *>(user);
    r->entries.push_back({section, name, value});
    if (r->stop == name) return -1;
    return r->refuse == name ? 0 : 1;
}

int parse_text(const std::string &text, Recorder &r) {
    FILE *fh = tmpfile();
    fwrite(text.data(), 1, text.size(), fh);
    // Without the rewind the reader would start at the end of what was just written and see
    // nothing.
    rewind(fh);
    int result = ini_parse_file(fh, record, &r);
    fclose(fh);
    return result;
}

struct LineCase {
    const char *line;
    Entry expected;
};

TEST(IniReader, SplitsKeyLines) {
    // A semicolon starts a comment only after white space: a=b;c keeps its value whole, a=b ;c is
    // cut to b. An equals sign wins over an earlier colon, so a:b=c has the name a:b, while a:b
    // alone splits at the colon.
    const LineCase cases[] = {
        {"name = value ; note", {"", "name", "value"}},
        {"a=b;c", {"", "a", "b;c"}},
        {"a=b ;c", {"", "a", "b"}},
        {"a:b=c", {"", "a:b", "c"}},
        {"a:b", {"", "a", "b"}},
        {"  key  =   spaced value  ", {"", "key", "spaced value"}},
        {"empty =", {"", "empty", ""}},
        {"Mixed_Case=Keep", {"", "Mixed_Case", "Keep"}},
        {"x = a\tb", {"", "x", "a\tb"}},
    };
    for (const LineCase &c : cases) {
        Recorder r;
        EXPECT_EQ(parse_text(std::string(c.line) + "\n", r), 0) << c.line;
        ASSERT_EQ(r.entries.size(), 1u) << c.line;
        EXPECT_EQ(r.entries[0], c.expected) << c.line;
    }
}

TEST(IniReader, EmptyFileCallsNothing) {
    Recorder r;
    EXPECT_EQ(parse_text("", r), 0);
    EXPECT_TRUE(r.entries.empty());
}

TEST(IniReader, SectionsCommentsAndByteOrderMark) {
    Recorder r;
    // Spaces inside the brackets stay part of the section name, and text after the closing bracket
    // is dropped without an error.
    EXPECT_EQ(parse_text("\xEF\xBB\xBF[radio]\n; comment\n# comment\n\nprotocol=ZARN\n"
                         "[ two words ]trailing\nkey=1\n",
                         r),
              0);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0], (Entry{"radio", "protocol", "ZARN"}));
    EXPECT_EQ(r.entries[1], (Entry{" two words ", "key", "1"}));
}

TEST(IniReader, KeysBeforeAnySectionHaveAnEmptySection) {
    Recorder r;
    EXPECT_EQ(parse_text("name=Plane\n[a]\nx=1\n", r), 0);
    EXPECT_EQ(r.entries[0].section, "");
    EXPECT_EQ(r.entries[1].section, "a");
}

TEST(IniReader, UnclosedHeaderIsAnErrorAndKeepsTheSection) {
    Recorder r;
    EXPECT_EQ(parse_text("[one]\n[two\nx=1\n[three ;]\ny=2\n", r), 2);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].section, "one");
    EXPECT_EQ(r.entries[1].section, "one");
}

TEST(IniReader, WordWithoutSeparatorIsAnErrorWithoutACall) {
    Recorder r;
    EXPECT_EQ(parse_text("[s]\njustaword\nk=v\n", r), 2);
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].name, "k");
}

TEST(IniReader, ReportsTheFirstOfSeveralBadLines) {
    Recorder r;
    r.refuse = "bad";
    EXPECT_EQ(parse_text("a=1\nb=2\nbad=3\nc=4\nd=5\ne=6\nbad=7\n", r), 3);
    EXPECT_EQ(r.entries.size(), 7u); // refused lines never stop the parse
}

TEST(IniReader, HandlerStopEndsTheParse) {
    Recorder r;
    r.stop = "k2";
    std::string text;
    for (int i = 1; i <= 10; i++)
        text += "k" + std::to_string(i) + "=v\n";
    EXPECT_EQ(parse_text(text, r), 2);
    EXPECT_EQ(r.entries.size(), 2u);
}

TEST(IniReader, SectionNameIsCutTo49Characters) {
    Recorder r;
    std::string name(80, 's');
    EXPECT_EQ(parse_text("[" + name + "]\nk=v\n", r), 0);
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].section, name.substr(0, 49));
}

TEST(IniReader, LongLineIsReadInPiecesEachCountingAsALine) {
    Recorder r;
    // 199 characters fit the buffer; the rest of the line is a second piece and line 2.
    std::string first = "key=" + std::string(195, 'v');
    // The leftover piece, tail, has no separator, which makes piece 2 the error; reading then goes
    // on normally with next=1.
    EXPECT_EQ(parse_text(first + "tail\nnext=1\n", r), 2);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].value, std::string(195, 'v'));
    EXPECT_EQ(r.entries[1], (Entry{"", "next", "1"}));
}

TEST(IniReader, MalformedInputIsReadWithoutHarm) {
    std::string binary;
    // 131 is odd, so any 256 steps in a row give each byte value once; the 4096 bytes hold the
    // full set 16 times, NUL and newline included.
    for (int i = 0; i < 4096; i++)
        binary += (char)((i * 131 + 7) % 256);
    const std::string inputs[] = {
        binary,
        std::string(10000, 'x') + "\nk=v\n",
        "[s]\nlast=no newline",
        std::string("a=b\0c\n\0\0\0\nk=v\n", 15),
        "[" + std::string(300, '[') + "\n" + std::string(500, ']') + "=\n",
        "=\n:\n==\n",
    };
    for (const std::string &text : inputs) {
        Recorder r;
        int result = parse_text(text, r);
        EXPECT_GE(result, 0);
        for (const Entry &e : r.entries) {
            EXPECT_LT(e.section.size(), 50u);
            EXPECT_LT(e.name.size() + e.value.size(), 200u);
        }
    }
}

TEST(IniReader, ReportsTheFirstBadLineOfMalformedInput) {
    Recorder r;
    EXPECT_EQ(parse_text("[s]\nk=v\n" + std::string(10000, 'x') + "\n", r), 3);
    Recorder last;
    EXPECT_EQ(parse_text("[s]\nk=v\nlast=no newline", last), 0);
    EXPECT_EQ(last.entries.back(), (Entry{"s", "last", "no newline"}));
    Recorder nul;
    // The explicit length of 17 keeps the NUL in the text. A line that begins with NUL reads as an
    // empty line, so garbage is not reported.
    EXPECT_EQ(parse_text(std::string("[s]\n\0garbage\nk=v\n", 17), nul), 0);
    Recorder bytes;
    EXPECT_EQ(parse_text("[s]\nok=1\n\x01\x02\x03\n", bytes), 3);
}

class IniFiles : public SimTest {};

TEST_F(IniFiles, MissingFileIsMinusOne) {
    Recorder r;
    EXPECT_EQ(ini_parse("/nonexistent/tavrin.ini", record, &r), -1);
    EXPECT_EQ(CONFIG_IniParse("/nonexistent/tavrin.ini", record, &r), -1);
    EXPECT_TRUE(r.entries.empty());
}

// Translation is off while a configuration file is read, and on again afterwards.
struct TranslationProbe {
    std::string during;
};

int probe_translation(void *user, const char *, const char *, const char *) {
    static_cast<TranslationProbe *>(user)->during = _tr("Exit");
    return 1;
}

TEST_F(IniFiles, TranslationIsOffWhileReading) {
    sim::MakeFileSystem();
    ASSERT_TRUE(FS_Mount(NULL, NULL));
    sim::WriteFile("language/lang.test", ":Exit\nQuitter\n");
    sim::WriteFile("tx.ini", "[general]\nlanguage=1\n");
    CONFIG_ReadLang(1);
    // Shows that the translation is really loaded; otherwise the check on probe.during would pass
    // even if nothing were ever switched off.
    ASSERT_STREQ(_tr("Exit"), "Quitter");
    TranslationProbe probe;
    EXPECT_EQ(CONFIG_IniParse("tx.ini", probe_translation, &probe), 0);
    EXPECT_EQ(probe.during, "Exit");
    EXPECT_STREQ(_tr("Exit"), "Quitter");
    CONFIG_ReadLang(0);
}

} // namespace
