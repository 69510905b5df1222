// Buttons, labels in every box style, images, rectangles and the dialog, drawn on the screen.

#include "test_gui_fixture.h"
#include "gui/button.h"
#include "gui/dialog.h"
#include "gui/image.h"
#include "gui/label.h"
#include "gui/rect.h"

#include <string>

using namespace gui_test;

namespace {

// Does nothing, but gives a label a press callback, so that it can be selected like one that
// reacts to presses.
void no_press(guiObject_t *, s8, const void *) {}

// The label asks for its text when it draws, so a test changes the label by changing the string
// behind data. That string has to outlive the label's use.
const char *text_of(guiObject_t *, const void *data) {
    return ((const std::string *)data)->c_str();
}

const char *no_text(guiObject_t *, const void *) {
    return NULL;
}

const char *ok_text(guiObject_t *, const void *) {
    return "OK";
}

// Counts across tests, so a test sets it to 0 before creating its rectangle.
int rect_draws;
void count_rect_draw(guiObject_t *, const void *) {
    rect_draws++;
}

// Gives each 16 x 16 tile one colour, so a window on the tile grid is a single colour that tells
// where it was cut. data carries the base colour itself, not an address: with 0x0400 the pixel
// (16, 32) is 0x0400 + (1 << 11) + 2 = 0x0C02.
u16 image_color(int x, int y, void *data) {
    return (u16)((uintptr_t)data + ((x / 16) << 11) + (y / 16));
}

void dialog_done(u8, void *) {}

// Read through message_of at each draw. Assigning to it may move the characters, so a redraw has
// to fetch the pointer anew.
std::string message;
const char *message_of(guiObject_t *, void *) {
    return message.c_str();
}

class GuiWidgets : public GuiTest {
  protected:
    // Draws a label through the core, selected or not.
    void draw_label(guiLabel_t *label, bool selected) {
        // Selecting comes before the refresh, so the label is drawn once, already in its final
        // state.
        if (selected) GUI_SetSelected(&label->header);
        Refresh();
    }
};

TEST_F(GuiWidgets, LabelsPaintTheirBoxAndPlaceTheirTextByStyle) {
    // Names what must be seen inside the box: the screen background, the fill colour or one of the
    // two listbox backgrounds.
    enum Paint { BG, FILL, LISTBG, LISTFG };
    struct Case {
        const char *name;
        enum LabelType style;
        bool outline;
        bool selected;
        // Left starts one pixel in, at 21; right ends at the box edge, 80 - 9 = 71. An outline
        // moves both inwards by two, to 23 and 69, and leaves centred text where it is.
        int text_x;
        u16 text_color;
        Paint inside;
    };
    // Box (20, 20) 60 x 20; the text "AB" measures 9 x 8 and starts at row 26.
    const Case cases[] = {
        {"no box", LABEL_NO_BOX, false, false, 47, kText, BG},
        {"center", LABEL_CENTER, false, false, 47, kText, BG},
        {"fill", LABEL_FILL, false, false, 47, kText, FILL},
        {"fill selected keeps its colour", LABEL_FILL, false, true, 47, kText, FILL},
        {"transparent", LABEL_TRANSPARENT, false, false, 47, kText, BG},
        {"left", LABEL_LEFT, false, false, 21, kText, BG},
        {"right", LABEL_RIGHT, false, false, 71, kText, BG},
        {"box selected inverts", LABEL_BOX, false, true, 47, (u16)~kText, BG},
        {"listbox", LABEL_LISTBOX, false, false, 47, kListBgSelect, LISTBG},
        {"listbox selected", LABEL_LISTBOX, false, true, 47, kListFgSelect, LISTFG},
        {"center outlined", LABEL_CENTER, true, false, 47, kText, BG},
        {"left outlined", LABEL_LEFT, true, false, 23, kText, BG},
        {"right outlined", LABEL_RIGHT, true, false, 69, kText, BG},
        {"fill outlined", LABEL_FILL, true, false, 47, kText, FILL},
        {"listbox is never outlined", LABEL_LISTBOX, true, false, 47, kListBgSelect, LISTBG},
    };
    // A selection frame would cover the box edges that the selected cases look at.
    Display.select_width = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        guiLabel_t label;
        // An outline colour equal to the fill colour means no outline.
        struct LabelDesc desc = {0, c.style, kText, kFill, c.outline ? kOutline : kFill};
        // Without a text callback the last argument is the text itself.
        GUI_CreateLabelBox(&label, 20, 20, 60, 20, &desc, NULL, no_press, "AB");
        draw_label(&label, c.selected);
        std::string text_row(60, '.');
        // Puts the two letters into the empty row: for text_x 47 they follow 27 dots, and the dots
        // around them prove that no other pixel of the row has the text colour.
        text_row.replace((size_t)(c.text_x - 20), 7, "###.###");
        EXPECT_EQ(Row(20, 26, 60, c.text_color), text_row);
        EXPECT_TRUE(All(c.text_x, 26, kCharW, kFontH, c.text_color));
        // A listbox label ignores its outline colour.
        bool outlined = c.outline && c.style != LABEL_LISTBOX;
        if (outlined) {
            EXPECT_EQ(Count(20, 20, 60, 20, kOutline), 2 * 60 + 2 * 20 - 4);
        }
        int px = 22, py = 22; // inside the box, away from the text
        switch (c.inside) {
        case BG:
            EXPECT_TRUE(IsBackground(px, py));
            // With an outline the corner belongs to the line, so it can only be background without
            // one.
            if (!outlined) {
                EXPECT_TRUE(IsBackground(20, 20));
            }
            break;
        case FILL:
            EXPECT_EQ(sim::Pixel(px, py), rgb(kFill));
            break;
        case LISTBG:
            // Checked at the corner, as the listbox colours reach to the edge of the box.
            EXPECT_EQ(sim::Pixel(20, 20), rgb(kListBg));
            break;
        case LISTFG:
            EXPECT_EQ(sim::Pixel(20, 20), rgb(kListFg));
            break;
        }
        EXPECT_TRUE(IsBackground(19, 19)) << "nothing outside the box";
        // The box covers x 20..79 and y 20..39, so this is the first pixel diagonally beyond it.
        EXPECT_TRUE(IsBackground(80, 40));
        // The label goes out of scope with this pass, so it must not stay on the screen's list.
        GUI_RemoveAllObjects();
    }
}

TEST_F(GuiWidgets, TextsWiderThanTheBoxStartAtItsLeftEdge) {
    // Ten letters do not fit into 30 pixels. Centring or right-aligning them would put the start
    // left of the box, so these styles have to fall back to the position of LABEL_LEFT.
    for (enum LabelType style : {LABEL_CENTER, LABEL_RIGHT, LABEL_LEFT}) {
        SCOPED_TRACE(style);
        guiLabel_t label;
        struct LabelDesc desc = {0, style, kText, kFill, kFill};
        GUI_CreateLabelBox(&label, 20, 20, 30, 20, &desc, NULL, NULL, "ABCDEFGHIJ");
        Refresh();
        // Columns 19 and 20 stay free and the text begins at 21.
        EXPECT_EQ(Row(19, 26, 3, kText), "..#");
        GUI_RemoveAllObjects();
    }
}

TEST_F(GuiWidgets, NewlinesStartLinesAtTheSameX) {
    guiLabel_t label;
    struct LabelDesc desc = {0, LABEL_CENTER, kText, kFill, kFill};
    // "AB\nC": 9 x 18, centred in 60 x 30: at x 47, rows 26 and 36.
    GUI_CreateLabelBox(&label, 20, 20, 60, 30, &desc, NULL, NULL, "AB\nC");
    Refresh();
    EXPECT_EQ(Row(44, 26, 12, kText), "...###.###..");
    // The second line begins below the first letter of the first line; it is not centred on its
    // own.
    EXPECT_EQ(Row(44, 36, 12, kText), "...###......");
    EXPECT_EQ(Count(20, 20, 60, 30, kText), 3 * kCharW * kFontH);
}

TEST_F(GuiWidgets, TheNarrowFontSitsOnePixelLower) {
    guiLabel_t normal, narrow_label;
    struct LabelDesc desc = {0, LABEL_CENTER, kText, kFill, kFill};
    GUI_CreateLabelBox(&normal, 20, 20, 60, 20, &desc, NULL, NULL, "A");
    // The first label keeps its own copy of the description, so changing desc here affects only
    // the next one.
    desc.font = narrow;
    GUI_CreateLabelBox(&narrow_label, 100, 20, 60, 20, &desc, NULL, NULL, "A");
    Refresh();
    EXPECT_EQ(sim::Pixel(49, 26), rgb(kText));
    // Column 129 is as far into its box as 49 is into the other, yet row 26 is still background
    // here and the letter starts at 27.
    EXPECT_EQ(sim::Pixel(129, 26), rgb(background(129, 26)));
    EXPECT_EQ(sim::Pixel(129, 27), rgb(kText));
}

TEST_F(GuiWidgets, AnAutoSizedLabelFollowsItsTextAndErasesWhatItNoLongerCovers) {
    guiLabel_t label;
    std::string text = "ABCD";
    struct LabelDesc desc = {0, LABEL_FILL, kText, kFill, kFill};
    // Width and height 0 ask for a label sized by its text.
    GUI_CreateLabelBox(&label, 20, 20, 0, 0, &desc, text_of, no_press, &text);
    // An automatic size turns the requested style into LABEL_NO_BOX, so the fill colour is not
    // used.
    EXPECT_EQ(label.desc.style, LABEL_NO_BOX);
    Refresh();
    // The text plus one pixel: 17 x 8, the text from x + 1.
    EXPECT_EQ(label.header.box.width, 17);
    EXPECT_EQ(label.header.box.height, 8);
    EXPECT_EQ(Row(20, 20, 18, kText), ".###.###.###.###..");

    text = "A";
    // Changing the string alone goes unnoticed. The redraw measures the text again and has to
    // erase the old, wider area.
    _GUI_Redraw(&label.header);
    Refresh();
    // One letter takes 4 pixels, plus one: 5, as four letters gave 4 * 4 + 1 = 17.
    EXPECT_EQ(label.header.box.width, 5);
    EXPECT_EQ(Count(0, 0, LCD_WIDTH, LCD_HEIGHT, kText), kCharW * kFontH);
    EXPECT_TRUE(AllBackground(24, 20, 16, 8));

    // Touches and the selection frame use the size it was drawn at.
    Tap(24, 24);
    EXPECT_EQ(GUI_GetSelected(), &label.header);
    Refresh();
    EXPECT_EQ(Count(20, 20, 5, 8, kSelect), 2 * 5 + 2 * 8 - 4);
    // One column past the box: a touch that hits nothing leaves the selection as it was.
    Tap(25, 24);
    EXPECT_EQ(GUI_GetSelected(), &label.header);
}

TEST_F(GuiWidgets, ChangingTheLabelStyleRedrawsOnlyWhenItDiffers) {
    guiLabel_t label;
    struct LabelDesc desc = {0, LABEL_FILL, kText, kFill, kFill};
    GUI_CreateLabelBox(&label, 20, 20, 60, 20, &desc, NULL, NULL, "A");
    Refresh();
    struct LabelDesc same = desc;
    same.font = font; // font 0 stands for the default font
    GUI_SetLabelDesc(&label, &same);
    // The font number is resolved before comparing, so 0 and the default font count as equal.
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&label.header));
    same.fill_color = kBodyFill;
    GUI_SetLabelDesc(&label, &same);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&label.header));
    Refresh();
    EXPECT_EQ(sim::Pixel(21, 21), rgb(kBodyFill));
}

TEST_F(GuiWidgets, ButtonsCentreTheirTextOnTheirPicture) {
    guiButton_t with_text, without_text;
    GUI_CreateButton(&with_text, 100, 100, BUTTON_96, ok_text, 0, NULL, NULL);
    // A NULL text is allowed and leaves the bare picture.
    GUI_CreateButton(&without_text, 100, 150, BUTTON_48x16, no_text, 0, NULL, NULL);
    EXPECT_EQ(GUI_ButtonWidth(BUTTON_48x16), 48);
    EXPECT_EQ(GUI_ButtonHeight(BUTTON_48x16), 16);
    EXPECT_TRUE(GUI_IsButtonEnabled(&with_text.header));
    Refresh();
    // "OK" measures 8 x 8: at (100 + 44, 100 + 9).
    EXPECT_EQ(Row(140, 109, 16, kButtonText), "....###.###.....");
    EXPECT_EQ(Count(100, 100, 96, 24, kButtonText), 2 * kCharW * kFontH);
    // One pixel of the picture has another colour, and no text covers the rest.
    EXPECT_EQ(Count(100, 150, 48, 16, kButton0), 48 * 16 - 1);
}

TEST_F(GuiWidgets, AnIconShowsItsPictureWindowAndItsPressedState) {
    guiButton_t icon;
    int presses = 0;
    GUI_CreateIcon(
        &icon, 200, 50, &image_map[FILE_ARROW_16_LEFT],
        [](guiObject_t *, const void *data) { ++*(int *)data; }, &presses);
    EXPECT_EQ(icon.header.box.width, 16);
    Refresh();
    EXPECT_EQ(Count(200, 50, 16, 16, kArrow[3][0]), 16 * 16 - 1);
    TouchDown(205, 55);
    Refresh();
    EXPECT_EQ(Count(200, 50, 16, 16, kArrow[3][1]), 16 * 16 - 1);
    TouchUp();
    // The callback runs once for the whole touch.
    EXPECT_EQ(presses, 1);
}

TEST_F(GuiWidgets, ImagesShowTheirWindowAndTellTransparencyByTheFile) {
    // Both files have the same pixels and differ only in the flag passed to Bmp, so the different
    // results below come from the file and not from how the image was created.
    sim::WriteFile("media/opaque.bmp", Bmp(48, 48, false, image_color, (void *)0x0400));
    sim::WriteFile("media/clear.bmp", Bmp(48, 48, true, image_color, (void *)0x0400));
    guiImage_t opaque, clear;
    // The window starts at (16, 32) in the picture and covers exactly one tile, so one colour is
    // expected all over.
    GUI_CreateImageOffset(&opaque, 10, 10, 16, 16, 16, 32, "media/opaque.bmp", NULL, NULL);
    GUI_CreateImage(&clear, 100, 10, 48, 48, "media/clear.bmp");
    EXPECT_FALSE(OBJ_IS_TRANSPARENT(&opaque.header));
    EXPECT_TRUE(OBJ_IS_TRANSPARENT(&clear.header));
    // Created without a callback, the image cannot be selected.
    EXPECT_FALSE(OBJ_IS_SELECTABLE(&opaque.header));
    Refresh();
    EXPECT_TRUE(All(10, 10, 16, 16, image_color(16, 32, (void *)0x0400)));
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(GuiWidgets, ReplacingAnImageWithASmallerOneErasesTheUncoveredArea) {
    sim::WriteFile("media/big.bmp", Bmp(48, 48, false, image_color, (void *)0x0400));
    sim::WriteFile("media/small.bmp", Bmp(32, 32, false, image_color, (void *)0x8000));
    guiImage_t image;
    GUI_CreateImage(&image, 10, 10, 48, 48, "media/big.bmp");
    Refresh();
    // Painting after the first draw shows which pixels the replacement touches: the others keep
    // the paint colour.
    Paint();
    GUI_ReplaceImage(&image, "media/small.bmp", 0, 0);
    Refresh();
    // The box takes its new size from the file, as the call passes none.
    EXPECT_EQ(image.header.box.width, 32);
    EXPECT_EQ(image.header.box.height, 32);
    EXPECT_TRUE(All(10, 10, 16, 16, image_color(0, 0, (void *)0x8000)));
    // The old picture covered x and y 10..57, the new one 10..41. The strips to its right and
    // below must be background again.
    EXPECT_TRUE(AllBackground(42, 10, 16, 48));
    EXPECT_TRUE(AllBackground(10, 42, 48, 16));
    // Right of the old picture the paint is still there, so the erasing stops at the old box.
    EXPECT_TRUE(All(58, 10, 10, 48, kPaint));
}

TEST_F(GuiWidgets, ChangingAnImageRedrawsOnlyForAnotherPathOrWindow) {
    sim::WriteFile("media/big.bmp", Bmp(48, 48, false, image_color, (void *)0x0400));
    sim::WriteFile("media/bug.bmp", Bmp(48, 48, false, image_color, (void *)0x8000));
    // A writable buffer, because its contents are changed below while its address stays the same.
    char path[32] = "media/big.bmp";
    guiImage_t image;
    GUI_CreateImageOffset(&image, 10, 10, 16, 16, 0, 0, path, NULL, NULL);
    Refresh();
    GUI_ChangeImage(&image, path, 0, 0);
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&image.header));
    GUI_ChangeImage(&image, path, 16, 0);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&image.header));
    Refresh();
    EXPECT_TRUE(All(10, 10, 16, 16, image_color(16, 0, (void *)0x0400)));
    path[7] = 'u'; // the same buffer now names another file
    GUI_ChangeImage(&image, path, 16, 0);
    // Comparing addresses would find no difference here; the image has to compare the text with a
    // copy of its own.
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&image.header));
    Refresh();
    // The tile at (16, 0) in the second file is 0x8000 + 0x0800 = 0x8800.
    EXPECT_TRUE(All(10, 10, 16, 16, image_color(16, 0, (void *)0x8000)));
}

TEST_F(GuiWidgets, ATouchedImageCallsItsCallback) {
    sim::WriteFile("media/big.bmp", Bmp(48, 48, false, image_color, (void *)0x0400));
    guiImage_t image;
    // Static, so the lambda can reach it without a capture; with a capture it would not convert to
    // a plain function pointer.
    static std::vector<int> types;
    types.clear();
    GUI_CreateImageOffset(
        &image, 10, 10, 48, 48, 0, 0, "media/big.bmp",
        [](guiObject_t *, s8 press_type, const void *) { types.push_back(press_type); }, NULL);
    EXPECT_TRUE(OBJ_IS_SELECTABLE(&image.header));
    // 550 ms is long enough for one repeat at 500 ms. The callback thus gets 0 for the touch, 1
    // for the repeat and -1 for the release.
    HoldTouch(20, 20, 550);
    TouchUp();
    EXPECT_EQ(types, (std::vector<int>{0, 1, -1}));
}

TEST_F(GuiWidgets, RectanglesFillOrOutlineAndCallTheirCallback) {
    guiRect_t filled, outlined, plain;
    struct LabelDesc fill = {0, LABEL_FILL, kText, kFill, kOutline};
    struct LabelDesc clear = {0, LABEL_TRANSPARENT, kText, kFill, kOutline};
    struct LabelDesc same = {0, LABEL_FILL, kText, kFill, kFill};
    rect_draws = 0;
    GUI_CreateRectCB(&filled, 10, 10, 30, 20, &fill, count_rect_draw, NULL);
    GUI_CreateRect(&outlined, 50, 10, 30, 20, &clear);
    GUI_CreateRect(&plain, 90, 10, 30, 20, &same);
    EXPECT_FALSE(OBJ_IS_SELECTABLE(&filled.header));
    Refresh();
    EXPECT_EQ(rect_draws, 1);
    // The outline is the outermost ring of the box, 96 pixels, and the fill gets the remaining 28
    // x 18.
    EXPECT_EQ(Count(10, 10, 30, 20, kOutline), 2 * 30 + 2 * 20 - 4);
    EXPECT_TRUE(All(11, 11, 28, 18, kFill));
    EXPECT_EQ(Count(50, 10, 30, 20, kOutline), 2 * 30 + 2 * 20 - 4);
    EXPECT_TRUE(AllBackground(51, 11, 28, 18));
    // With equal fill and outline colours the fill reaches the edges.
    EXPECT_TRUE(All(90, 10, 30, 20, kFill));
}

TEST_F(GuiWidgets, ADialogDrawsItsFrameOnceAndRedrawsOnlyItsMessage) {
    guiDialog_t dialog;
    message = "Hello";
    GUI_CreateDialog(&dialog, 40, 40, 240, 140, "T", message_of, dialog_done, dtOk, NULL);
    Refresh();
    // The title bar less the one letter of the title.
    EXPECT_EQ(Count(40, 40, 240, 24, kTitleFill), 240 * 24 - kCharW * kFontH);
    // The left edge runs from below the title bar to the bottom: 140 - 24 = 116 rows.
    EXPECT_EQ(Count(40, 64, 1, 116, kTitleFill), 116) << "the frame";
    // The message in the middle between title bar and button row, 10 pixels in.
    EXPECT_EQ(Row(48, 106, 24, kBodyText), "..###.###.###.###.###...");
    EXPECT_EQ(Count(41, 64, 238, 80, kBodyText), 5 * kCharW * kFontH);

    message = "Hi\nthere";
    // Marks the dialog alone, which repaints its message but not its frame or title bar.
    _GUI_Redraw(&dialog.header);
    // Taken before the refresh, as the difference gives the pixels this one redraw wrote.
    u32 before = sim::PixelsDrawn();
    Refresh();
    // The old message area (20 x 8) is erased, the two new lines (18 high) printed.
    EXPECT_EQ(sim::PixelsDrawn() - before, (u32)(20 * 8 + 7 * kCharW * kFontH));
    // The two lines are 18 high instead of 8, so centring moves the first one up by 5, from row
    // 106 to 101.
    EXPECT_EQ(Row(48, 101, 12, kBodyText), "..###.###...");
    EXPECT_EQ(Row(48, 111, 24, kBodyText), "..###.###.###.###.###...");

    // A full redraw under the open dialog paints the frame again.
    GUI_RedrawAllObjects();
    Refresh();
    EXPECT_EQ(Count(40, 40, 240, 24, kTitleFill), 240 * 24 - kCharW * kFontH);
    // The pixel just left of the frame is background, so the repaint stays within the dialog's box
    // there.
    EXPECT_TRUE(IsBackground(39, 40));
    EXPECT_EQ(sim::Console(), "");
}

} // namespace
