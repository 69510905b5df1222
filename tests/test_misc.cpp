/*
 * Checks the small helpers against fixed inputs and known results: checksum, random numbers, UTF-8
 * decoding, string copies and number parsing. Those tests call the functions directly and mostly
 * walk through tables. The file and button tests derive from SimTest instead and first prepare the
 * simulated file system or buttons; the text on the simulated console shows how far a wait got.
 */
#include "sim_fixture.h"
#include "config/language.h"

namespace {

TEST(Crc, StandardCheckValue) {
    EXPECT_EQ(Crc("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc("", 0), 0u);
    const u8 zeros[4] = {0, 0, 0, 0};
    EXPECT_EQ(Crc(zeros, 4), 0x2144DF1Cu);
}

TEST(Random, KnownAnswers) {
    // Worked out independently of the implementation, eight bit steps each.
    const struct {
        u32 seed;
        u8 update;
        u32 next;
    } cases[] = {
        {0x00000000u, 0x00, 0x24238003u}, {0x12345678u, 0x00, 0xEC03B457u},
        {0x12345678u, 0xA5, 0x4903B457u}, {0xFFFFFFFFu, 0xFF, 0x92CE3FFDu},
        {0x80000000u, 0x01, 0x25A38003u},
    };
    for (const auto &c : cases) {
        u32 seed = c.seed;
        EXPECT_EQ(rand32_r(&seed, c.update), c.next) << std::hex << c.seed;
        EXPECT_EQ(seed, c.next);
    }
}

TEST(Random, DefaultGeneratorUsesItsOwnSeed) {
    // rand_seed is global, so it is saved here and put back at the end. The copy goes through
    // rand32_r with update 0 and must reach the same number and the same next seed.
    u32 saved = rand_seed;
    u32 copy = rand_seed;
    EXPECT_EQ(rand32(), rand32_r(&copy, 0));
    EXPECT_EQ(rand_seed, copy);
    rand_seed = saved;
}

struct Utf8Case {
    const char *bytes;
    u32 code;
    int length;
};

TEST(Utf8, DecodesOneSequence) {
    const Utf8Case cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF8\x88\x80\x80\x80", 0x200000, 5},
        {"\xFC\x84\x80\x80\x80\x80", 0x4000000, 6},
    };
    for (const Utf8Case &c : cases) {
        u32 ch = 0;
        const char *next = utf8_to_u32(c.bytes, &ch);
        ASSERT_NE(next, nullptr) << c.bytes;
        EXPECT_EQ(ch, c.code);
        EXPECT_EQ(next - c.bytes, c.length);
    }
}

TEST(Utf8, RefusesBytesThatCannotStartASequence) {
    for (const char *bad : {"\x80", "\xBF", "\xFE", "\xFF"}) {
        u32 ch = 1234;
        EXPECT_EQ(utf8_to_u32(bad, &ch), nullptr);
        EXPECT_EQ(ch, 1234u);
    }
}

TEST(Utf8, SequenceCutShortEndsAtTheTerminator) {
    // A three-byte sequence without its last byte. The decoder must stop on the terminator at
    // offset 2, not step over it, and it stores 0; a bad first byte leaves the caller's variable
    // alone.
    const char text[] = "\xE2\x82";
    u32 ch = 1234;
    const char *next = utf8_to_u32(text, &ch);
    EXPECT_EQ(next, text + 2);
    EXPECT_EQ(*next, '\0');
    EXPECT_EQ(ch, 0u);
}

TEST(Strings, StrlcpyCopiesAndTerminates) {
    char buf[4] = {'X', 'X', 'X', 'X'};
    EXPECT_EQ(strlcpy(buf, "abcdef", sizeof(buf)), 6u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(strlcpy(buf, "ab", sizeof(buf)), 2u);
    EXPECT_STREQ(buf, "ab");
    // The marker shows that a size of 0 writes nothing, not even a terminator, while the source
    // length 3 is still returned.
    buf[0] = 'X';
    EXPECT_EQ(strlcpy(buf, "abc", 0), 3u);
    EXPECT_EQ(buf[0], 'X');
}

TEST(Strings, TempstringCopyIsBounded) {
    std::string longer(1000, 'x');
    tempstring_cpy(longer.c_str());
    EXPECT_EQ(strlen(tempstring), sizeof(tempstring) - 1);
}

TEST(Strings, ExactAtoi) {
    // Leading spaces and a sign are accepted, but one character after the digits, even a space,
    // turns the result into 0.
    const struct {
        const char *text;
        int value;
    } cases[] = {{"12", 12}, {"12a", 0}, {"", 0}, {"-7", -7}, {"  +3", 3}, {"3 ", 0}, {"x", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(exact_atoi(c.text), c.value) << '"' << c.text << '"';
}

class Files : public SimTest {};

TEST_F(Files, FexistsTellsReadableFiles) {
    sim::MakeFileSystem();
    ASSERT_TRUE(FS_Mount(NULL, NULL));
    sim::WriteFile("tx.ini", "[general]\n");
    EXPECT_EQ(fexists("tx.ini"), 1);
    EXPECT_EQ(fexists("missing.ini"), 0);
}

class UsbWaits : public SimTest {};

TEST_F(UsbWaits, WaitPressEndsWhenEnterGoesDownAndPowerOffShutsDown) {
    sim::SetButtons(0x10000);
    wait_press();
    EXPECT_EQ(sim::Console(), "Wait Press\nPressed\n");
    sim::ClearConsole();
    sim::PowerOff();
    EXPECT_TRUE(sim::EndsInShutdown(wait_release));
    EXPECT_EQ(sim::Console(), "Wait Release\n");
}

} // namespace
