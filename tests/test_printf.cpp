/*
 * Runs format strings through the printf engine and compares the resulting text. A local helper
 * drives tfp_format directly, with its own character sink and no length limit, for the tests of
 * conversions, padding and odd formats. The later tests go through the wrappers for buffers, files
 * and the console, where length limits, termination and the destination matter.
 */
#include "sim_fixture.h"

#include <string>

namespace {

// Formats through the engine with a runtime format, as the string writers do.
std::string format(int len, const char *fmt, ...) {
    char buf[128];
    memset(buf, 'X', sizeof(buf));
    struct Sink {
        char *pos;
    } sink = {buf};
    auto put = [](void *p, char c) {
        // Terminates after each character and lets the next one overwrite the terminator, so buf
        // is a valid string wherever the engine stops. The sink has no bounds check: a format may
        // yield at most 127 characters.
        Sink *s = static_cast<Sink *>(p);
        *s->pos++ = c;
        *s->pos = '\0';
    };
    // A format such as "%q" puts out nothing, so the sink never terminates buf; without this the
    // 'X' fill would be read as text.
    buf[0] = '\0';
    va_list va;
    va_start(va, fmt);
    tfp_format(&sink, put, len, fmt, va);
    va_end(va);
    return buf;
}

struct Case {
    const char *fmt;
    int value;
    const char *expected;
};

TEST(Printf, NumberConversions) {
    const Case cases[] = {
        {"%d", 0, "0"},
        {"%d", -5, "-5"},
        {"%04d", -5, "00-5"}, // fill goes in front of the sign
        {"%4d", -5, "  -5"},
        {"%x", 255, "ff"},
        {"%X", 255, "FF"},
        {"%lu", 7, "7"},
        {"%02x", 10, "0a"},
        {"%08X", (int)0xDEADBEEF, "DEADBEEF"},
        {"%d", (int)0x80000000, "-2147483648"},
        {"%u", -1, "4294967295"},
        {"%c", 'A', "A"},
        {"%3c", 'A', "  A"},
        {"100%%", 0, "100%"},
        {"%q", 42, ""}, // unknown conversion prints nothing and takes no argument
        {"%2d", 12345, "12345"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format(TFP_NO_LIMIT, c.fmt, c.value), c.expected) << c.fmt << " " << c.value;
}

TEST(Printf, StringsArePaddedOnTheLeft) {
    EXPECT_EQ(format(TFP_NO_LIMIT, "%5s|", "abc"), "  abc|");
    EXPECT_EQ(format(TFP_NO_LIMIT, "%s-%s", "a", "bc"), "a-bc");
    EXPECT_EQ(format(TFP_NO_LIMIT, "[%1s]", "long"), "[long]");
}

TEST(Printf, UnknownConversionKeepsTheArgumentForTheNext) {
    EXPECT_EQ(format(TFP_NO_LIMIT, "%q%d", 9), "9");
}

TEST(Printf, PercentAtTheEndEndsTheOutput) {
    EXPECT_EQ(format(TFP_NO_LIMIT, "ab%"), "ab");
    EXPECT_EQ(format(TFP_NO_LIMIT, "ab%0"), "ab");
}

TEST(Printf, SnprintfCutsAndTerminates) {
    char buf[8];
    memset(buf, 'X', sizeof(buf));
    // The size counts the terminator: 4 leaves room for three characters, 1 for none.
    tfp_snprintf(buf, 4, "%s", "abcdef");
    EXPECT_STREQ(buf, "abc");
    tfp_snprintf(buf, 1, "%s", "abcdef");
    EXPECT_STREQ(buf, "");
    memset(buf, 'X', sizeof(buf));
    tfp_snprintf(buf, 0, "%s", "abcdef");
    EXPECT_EQ(buf[0], 'X'); // nothing written at all
    tfp_snprintf(buf, 8, "%d/%d", 12, 345);
    EXPECT_STREQ(buf, "12/345");
}

TEST(Printf, SprintfHasNoLimit) {
    char buf[64];
    tfp_sprintf(buf, "%s=%5d;", "value", 42);
    EXPECT_STREQ(buf, "value=   42;");
}

TEST(Printf, FprintfWritesTheFile) {
    FILE *fh = tmpfile();
    ASSERT_NE(fh, nullptr);
    tfp_fprintf(fh, "key=%d\n", -12);
    // A stream that was just written must be repositioned before it is read; this also returns to
    // the start of the line.
    rewind(fh);
    char line[32] = "";
    ASSERT_NE(fgets(line, sizeof(line), fh), nullptr);
    EXPECT_STREQ(line, "key=-12\n");
    fclose(fh);
}

class Console : public SimTest {};

TEST_F(Console, PrintfGoesToTheConsole) {
    tfp_printf("Start\n");
    tfp_printf("%s: %d\n", "Value", 7);
    EXPECT_EQ(sim::Console(), "Start\nValue: 7\n");
}

} // namespace

// A format from a translation file may carry any width: it is cut at 255, so that it neither
// overflows nor pads without end.
TEST(Printf, HugeWidthsAreCut) {
    char buf[400];
    // A width of 300 becomes 255: 254 spaces and the digit.
    tfp_snprintf(buf, sizeof(buf), std::string("%300d").c_str(), 5);
    EXPECT_EQ(std::string(buf), std::string(254, ' ') + "5");
    tfp_snprintf(buf, sizeof(buf), std::string("%77777777777777777777d|").c_str(), 5);
    EXPECT_EQ(std::string(buf), std::string(254, ' ') + "5|");
    // The literal is split because a hex escape takes in following hex digits, and 'b' is one. The
    // unknown conversion prints no padding either, despite its width.
    tfp_snprintf(buf, sizeof(buf),
                 std::string("a%7777777777777\x1e"
                             "b")
                     .c_str());
    EXPECT_EQ(std::string(buf), "ab");
}
