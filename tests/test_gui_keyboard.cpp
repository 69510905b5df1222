// The on-screen keyboard: typing by touch and by the buttons, capitals, the symbol layout, the
// numeric keyboard, length and value limits, delete, done and cancel.

#include "test_gui_fixture.h"
#include "gui/button.h"
#include "gui/keyboard.h"

#include <string.h>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

struct Editor {
    guiKeyboard_t kb;
    char text[32];
    int result;
    int done_calls;
    bool remove_on_done;
};

Editor *editor;

void editing_done(guiObject_t *obj, void *data) {
    EXPECT_EQ(data, &editor->result);
    editor->done_calls++;
    if (editor->remove_on_done) GUI_RemoveObj(obj);
}

// Centre of a key cell: character keys by row and index among the row's character keys.
struct Point {
    int x, y;
};
Point key(int row, int k, int n) {
    return {(LCD_WIDTH - n * 32) / 2 + 32 * k + 16, 30 + 52 * row + 26};
}
const Point kCaps = {22, 160}, kDel = {297, 160}, kSwitch = {25, 212}, kSpace = {159, 212},
            kDone = {294, 212};

Point letter(char c) {
    const char *rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    for (int r = 0; r < 3; r++) {
        const char *at = strchr(rows[r], c);
        if (at) return key(r, (int)(at - rows[r]), (int)strlen(rows[r]));
    }
    ADD_FAILURE() << "no key " << c;
    return {0, 0};
}

class GuiKeyboard : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        memset(&ed, 0, sizeof(ed));
        ed.result = 1;
        editor = &ed;
    }
    void Open(enum KeyboardType type, const char *text, s32 max_size) {
        strcpy(ed.text, text);
        GUI_CreateKeyboard(&ed.kb, type, ed.text, max_size, editing_done, &ed.result);
        Refresh();
    }
    void TapAt(Point p) { Tap(p.x, p.y); }
    // The characters shown in the text box: blocks of the font from x = 7 on row 10.
    static int shown_chars() { return Count(5, 2, 310, 24, 0x0000) / (kCharW * kFontH); }
    // Whether the key whose cell holds p is drawn pressed (its colours swapped).
    static bool pressed(Point p, u16 bg, u16 fg) {
        u32 c = sim::Pixel(p.x - 8, p.y - 12);
        EXPECT_TRUE(c == rgb(bg) || c == rgb(fg));
        return c == rgb(fg);
    }
    Editor ed;
};

TEST_F(GuiKeyboard, TheLetterLayoutIsDrawnWithTheFirstKeyHighlighted) {
    Open(KEYBOARD_ALPHA, "", 23);
    EXPECT_EQ(GUI_IsModal(), &ed.kb.header);
    EXPECT_EQ(sim::Pixel(160, 29), rgb(kKbFill));
    EXPECT_TRUE(All(8, 3, 300, 22, 0xFFFF)); // the empty text box
    // Q pressed, W not; each key is its cell less 3 pixels at the sides, 7 at top and bottom.
    EXPECT_TRUE(pressed(letter('Q'), kKey1Bg, kKey1Fg));
    EXPECT_FALSE(pressed(letter('W'), kKey1Bg, kKey1Fg));
    EXPECT_EQ(sim::Pixel(34, 50), rgb(kKbFill));
    EXPECT_EQ(sim::Pixel(35, 50), rgb(kKey1Bg));
    EXPECT_EQ(sim::Pixel(48, 36), rgb(kKbFill));
    EXPECT_EQ(sim::Pixel(48, 37), rgb(kKey1Bg));
    EXPECT_EQ(sim::Pixel(35, 37), rgb(kKbFill)) << "rounded corner";
    // Row 1 is centred: A starts at 16; the control keys and done have their own colours.
    EXPECT_EQ(sim::Pixel(10, 100), rgb(kKbFill));
    EXPECT_EQ(sim::Pixel(20, 100), rgb(kKey1Bg));
    EXPECT_FALSE(pressed(kCaps, kKey2Bg, kKey2Fg));
    EXPECT_FALSE(pressed(kDel, kKey2Bg, kKey2Fg));
    EXPECT_FALSE(pressed(kSwitch, kKey2Bg, kKey2Fg));
    EXPECT_FALSE(pressed(kSpace, kKey1Bg, kKey1Fg));
    EXPECT_FALSE(pressed(kDone, kKey3Bg, kKey3Fg));
    // "DONE" in the done key, centred: 15 x 8 on the 44 x 38 key at (272, 193).
    EXPECT_EQ(Count(272, 193, 44, 38, kKey3Fg), 4 * kCharW * kFontH);
    EXPECT_EQ(Count(272 + 14, 193 + 15, 15, 8, kKey3Fg), 4 * kCharW * kFontH);
}

TEST_F(GuiKeyboard, TypingANameByTouch) {
    Open(KEYBOARD_ALPHA, "", 23);
    TouchDown(letter('T').x, letter('T').y);
    EXPECT_TRUE(pressed(letter('T'), kKey1Bg, kKey1Fg)) << "drawn pressed at once";
    EXPECT_FALSE(pressed(letter('Q'), kKey1Bg, kKey1Fg)) << "the highlight is gone";
    TouchUp();
    EXPECT_FALSE(pressed(letter('T'), kKey1Bg, kKey1Fg));
    TapAt(letter('A'));
    TapAt(letter('V'));
    TapAt(kCaps);
    TapAt(letter('R'));
    TapAt(kCaps);
    TapAt(letter('I'));
    TapAt(kSpace);
    TapAt(letter('N'));
    EXPECT_STREQ(ed.text, "tavRi n");
    EXPECT_EQ(shown_chars(), 6);
    EXPECT_EQ(Row(7, 10, 28, 0x0000), "###.###.###.###.###.....###.");
    TapAt({160, 14}); // the text box is no key
    EXPECT_STREQ(ed.text, "tavRi n");
    EXPECT_EQ(ed.done_calls, 0);

    ed.remove_on_done = true;
    TapAt(kDone);
    EXPECT_EQ(ed.done_calls, 1);
    EXPECT_EQ(ed.result, 1) << "done by touch leaves the result";
    EXPECT_TRUE(GUI_IsEmpty());
}

TEST_F(GuiKeyboard, TypingANameWithTheButtons) {
    Open(KEYBOARD_ALPHA, "", 23);
    ed.result = 0;
    size_t notes = sim::Notes().size();
    struct Step {
        u32 button;
        const char *text;
    };
    const Step steps[] = {
        {RIGHT, ""},    {RIGHT, ""},    {RIGHT, ""},      {RIGHT, ""},      {ENTER, "t"}, // Q -> T
        {DOWN, "t"},    {ENTER, "tg"},                                      // G, row 1
        {DOWN, "tg"},   {ENTER, "tgv"},                                     // V, row 2
        {LEFT, "tgv"},  {LEFT, "tgv"},  {LEFT, "tgv"},    {LEFT, "tgv"},    // caps
        {ENTER, "tgv"}, {RIGHT, "tgv"}, {ENTER, "tgvZ"},                    // Z
        {UP, "tgvZ"},   {LEFT, "tgvZ"}, {LEFT, "tgvZ"},   {ENTER, "tgvZL"}, // S, A, L
        {UP, "tgvZL"},  {UP, "tgvZL"},  {ENTER, "tgvZL"},                   // O, done
    };
    for (const Step &s : steps) {
        Press(s.button);
        EXPECT_STREQ(ed.text, s.text);
    }
    EXPECT_EQ(ed.done_calls, 1);
    EXPECT_EQ(ed.result, 1) << "done by button turns a result of 0 into 1";
    // A click for every move.
    EXPECT_EQ(sim::Notes().size() - notes, 16u);
    // The handler is gone: the buttons reach the rest of the GUI again.
    Press(ENTER);
    EXPECT_EQ(ed.done_calls, 1);
}

TEST_F(GuiKeyboard, TheLastRowKeepsTheColumnForUpAndDown) {
    Open(KEYBOARD_ALPHA, "", 23);
    for (int i = 0; i < 5; i++)
        Press(RIGHT); // Y, column 5
    Press(UP);        // wraps to row 3: done
    EXPECT_EQ(ed.kb.lastchar, 6);
    Press(LEFT);
    EXPECT_EQ(ed.kb.lastchar, ' ');
    Press(LEFT);
    EXPECT_EQ(ed.kb.lastchar, 1);
    Press(LEFT); // wraps
    EXPECT_EQ(ed.kb.lastchar, 6);
    Press(DOWN); // row 0, column 5 again
    EXPECT_EQ(ed.kb.lastchar, 'Y');
    Refresh();
    EXPECT_TRUE(pressed(letter('Y'), kKey1Bg, kKey1Fg));
    EXPECT_FALSE(pressed(kDone, kKey3Bg, kKey3Fg));
}

TEST_F(GuiKeyboard, TheFirstMoveAfterATouchStartsAtTheFirstKey) {
    Open(KEYBOARD_ALPHA, "", 23);
    TapAt(letter('M'));
    Press(DOWN);
    EXPECT_EQ(ed.kb.lastchar, 'Q');
    EXPECT_TRUE(pressed(letter('Q'), kKey1Bg, kKey1Fg));
    Press(DOWN);
    EXPECT_EQ(ed.kb.lastchar, 'A');
}

TEST_F(GuiKeyboard, ANameStopsAtItsMaximumLengthWithASound) {
    Open(KEYBOARD_ALPHA, "", 23);
    for (int i = 0; i < 23; i++)
        TapAt(letter('X'));
    EXPECT_EQ(strlen(ed.text), 23u);
    EXPECT_TRUE(sim::Notes().empty());
    TapAt(letter('X'));
    EXPECT_EQ(strlen(ed.text), 23u);
    ASSERT_EQ(sim::Notes().size(), 1u);
    TapAt(kDel);
    TapAt(letter('Q'));
    EXPECT_EQ(std::string(ed.text), std::string(22, 'x') + "q");
}

TEST_F(GuiKeyboard, TheNumericKeyboardKeepsTheValueWithinItsMaximum) {
    Open(KEYBOARD_NUM, "", 999999);
    // "123" / "456" / "789" + delete / "0" + done: three keys centred from x 112.
    Point digit[10] = {key(3, 0, 1)};
    for (int d = 1; d <= 9; d++)
        digit[d] = key((d - 1) / 3, (d - 1) % 3, 3);
    TapAt(digit[0]);
    EXPECT_STREQ(ed.text, "0");
    for (int d : {1, 2, 3, 4, 5, 6})
        TapAt(digit[d]);
    EXPECT_STREQ(ed.text, "123456");
    TapAt(digit[7]);
    EXPECT_STREQ(ed.text, "123456") << "a seventh digit is refused";
    TapAt(kDel);
    EXPECT_STREQ(ed.text, "12345");
    TapAt(digit[9]);
    EXPECT_STREQ(ed.text, "123459");
    EXPECT_EQ(shown_chars(), 6);
    Refresh();
    EXPECT_FALSE(pressed(key(0, 0, 3), kKey1Bg, kKey1Fg));
    EXPECT_EQ(sim::Pixel(100, 56), rgb(kKbFill)) << "no key left of the digits";
}

TEST_F(GuiKeyboard, ExitCancels) {
    Open(KEYBOARD_ALPHA, "abc", 23);
    Press(EXIT);
    EXPECT_EQ(ed.result, 0);
    EXPECT_EQ(ed.done_calls, 1);
    EXPECT_STREQ(ed.text, "abc");
}

TEST_F(GuiKeyboard, HoldingDeleteClearsTheText) {
    Open(KEYBOARD_ALPHA, "abcdef", 23);
    HoldTouch(kDel.x, kDel.y, 400);
    EXPECT_STREQ(ed.text, "abcdef");
    HoldTouch(kDel.x, kDel.y, 200);
    EXPECT_STREQ(ed.text, "");
    EXPECT_EQ(shown_chars(), 0);
    TouchUp();
    EXPECT_STREQ(ed.text, "");

    // With the buttons: delete highlighted and enter held.
    strcpy(ed.text, "xyz");
    Press(UP); // Q
    Press(UP); // row 3
    Press(UP); // row 2: caps
    Press(LEFT);
    EXPECT_EQ(ed.kb.lastchar, 8);
    HoldButtons(ENTER, 600); // the press deletes one, the long press the rest
    HoldButtons(0, 1);
    EXPECT_STREQ(ed.text, "");
}

TEST_F(GuiKeyboard, TheSymbolLayoutComesAndGoes) {
    Open(KEYBOARD_ALPHA, "", 23);
    TapAt(kSwitch);
    EXPECT_EQ(ed.kb.type, KEYBOARD_SPECIAL);
    Refresh();
    // Row 1 of the symbols has ten keys, from x 0.
    EXPECT_EQ(sim::Pixel(5, 100), rgb(kKey1Bg));
    TapAt(key(1, 0, 10)); // minus
    TapAt(key(1, 9, 10)); // double quote
    TapAt(key(2, 0, 5));  // full stop
    EXPECT_STREQ(ed.text, "-\".");
    TapAt(kSwitch);
    EXPECT_EQ(ed.kb.type, KEYBOARD_ALPHA);
    Refresh();
    EXPECT_EQ(sim::Pixel(5, 100), rgb(kKbFill));

    // By the buttons the highlight stays on the switch key of the new layout.
    Press(UP); // Q
    Press(UP); // row 3: the switch key
    Press(ENTER);
    EXPECT_EQ(ed.kb.type, KEYBOARD_SPECIAL);
    EXPECT_EQ(ed.kb.lastchar, 2);
    Refresh();
    EXPECT_TRUE(pressed(kSwitch, kKey2Bg, kKey2Fg));
    Press(ENTER);
    EXPECT_EQ(ed.kb.type, KEYBOARD_ALPHA);
    EXPECT_EQ(ed.kb.lastchar, 1);
}

TEST_F(GuiKeyboard, TheKeyboardTakesEveryTouch) {
    guiButton_t page_button;
    int presses = 0;
    GUI_CreateButton(
        &page_button, 0, 0, BUTTON_96, NULL, 0,
        [](guiObject_t *, const void *data) { ++*(int *)data; }, &presses);
    Open(KEYBOARD_ALPHA, "", 23);
    Tap(10, 10);
    Press(ENTER); // the keyboard's handler comes first: the highlight starts at Q
    Press(ENTER); // and enter types it
    EXPECT_EQ(presses, 0);
    EXPECT_STREQ(ed.text, "q");
}

} // namespace
