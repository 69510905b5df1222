/*
 * Runs a modal keyboard that covers the screen, edits the caller's text buffer in place and
 * reports the end through a callback. Layout strings drive everything: one walk over them draws
 * keys, finds the touched one and changes its look. Touch and buttons share lastchar, and
 * KB_FLAG_NAVIGATE tells whether it is the button highlight or the key under the finger. Both
 * routes end in the same editing, layout and finishing functions, and they differ in when lastchar
 * is cleared.
 */
#include "gui/keyboard.h"
#include "music.h"
#include "config/display.h"
#include "config/language.h"
#include "screen/320x240x16/lcd_string.h"

#include <string.h>

// The key codes lie below the space character, so they cannot clash with a typed character and
// kb_key_cell can leave them out when it centres a row.
#define KEY_SYMBOLS 1 // switch to the symbol layout
#define KEY_LETTERS 2 // switch to the letter layout
#define KEY_DONE    6
#define KEY_DEL     8
#define KEY_CAPS    9

#define KB_ROWS       4
#define KEY_W         32
#define KEY_H         52
// Row tops are 30, 82, 134 and 186. The special_keys cells repeat the last two as plain numbers,
// so a change here or to KEY_H must be made there too.
#define KEYS_Y        30
#define KEY_INSET_X   3
#define KEY_INSET_Y   7
#define KEY_RADIUS    3
#define TEXTBOX_X     5
#define TEXTBOX_Y     2
#define TEXTBOX_W     310
#define TEXTBOX_H     24
#define TEXT_X        7
#define TEXTBOX_COLOR 0xFFFF
#define TEXT_COLOR    0x0000
#define NAV_BUTTONS                                                                                \
    (CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT) | CHAN_ButtonMask(BUT_DOWN) |          \
     CHAN_ButtonMask(BUT_UP) | CHAN_ButtonMask(BUT_ENTER) | CHAN_ButtonMask(BUT_EXIT))

// A key placed apart from the rows of character keys.
struct kb_special_key {
    u8 code;
    struct guiBox cell;
    const char *label;
};

// Static prototypes
static unsigned press_cb(u32 button, unsigned flags, void *data);
static u8 kb_draw_keys(guiKeyboard_t *keyboard, enum DrawCmds cmd, u8 code,
                       const struct touch *coords);
static void kb_draw_key(guiKeyboard_t *keyboard, u8 code, const struct guiBox *cell, u8 pressed);
static void kb_key_cell(const char *row_keys, int row, int idx, struct guiBox *cell);
static void kb_draw_text(guiKeyboard_t *keyboard);
static void kb_update_string(guiKeyboard_t *keyboard, u8 ch);
static void kb_switch_layout(guiKeyboard_t *keyboard);
static void kb_done(guiKeyboard_t *keyboard, u8 by_button);
static void navigate_item(guiKeyboard_t *keyboard, u32 button);
static void highlight(guiKeyboard_t *keyboard, u8 code);

// Each string is a row and each byte a key, in navigation order. Letters are stored in upper case
// and lowered when drawn or typed. No row may be empty, because navigate_item divides by the row
// length.
static const char *const alpha[KB_ROWS] = {"QWERTYUIOP", "ASDFGHJKL", "\x09ZXCVBNM\x08",
                                           "\x01 \x06"};
static const char *const numpad[KB_ROWS] = {"123", "456", "789\x08", "0\x06"};
static const char *const mixed[KB_ROWS] = {"1234567890", "-/:#()$&@\"", ".,?!'\x08", "\x02 \x06"};
// Indexed by enum KeyboardType.
static const char *const *const array[] = {alpha, numpad, mixed};

// These cells hold for all layouts, whatever the key's place in its row string. A code without an
// entry here is placed and labelled as a character key.
static const struct kb_special_key special_keys[] = {
    {KEY_CAPS, {0, 134, 44, 52}, "CAPS"},     {KEY_DEL, {275, 134, 44, 52}, "DEL"},
    {KEY_SYMBOLS, {0, 186, 50, 52}, ".?123"}, {KEY_LETTERS, {0, 186, 50, 52}, "ABC"},
    {' ', {50, 186, 219, 52}, " "},           {KEY_DONE, {269, 186, 50, 52}, "DONE"},
};

// The text buffer stays the caller's and is changed with each key. For the number layout max_size
// is the largest value; for the others it is the longest length, and the buffer needs one more
// byte for the terminator.
guiObject_t *GUI_CreateKeyboard(guiKeyboard_t *keyboard, enum KeyboardType type, char *text,
                                s32 max_size, keyboardCallback_t CallBack, void *cb_data) {
    memset(keyboard, 0, sizeof(*keyboard));
    guiObject_t *obj = &keyboard->header;
    obj->Type = Keyboard;
    // Set before connect_object, which marks the object used and dirty; a plain assignment
    // afterwards would wipe those bits.
    obj->flags = OBJ_MODAL;
    connect_object(obj);
    keyboard->type = (unsigned)type <= KEYBOARD_SPECIAL ? type : KEYBOARD_ALPHA;
    keyboard->text = text;
    keyboard->max_size = max_size;
    // Navigation starts on the first key, which agrees with the zeroed last_row and last_col.
    keyboard->flags = KB_FLAG_NAVIGATE;
    keyboard->lastchar = (u8)array[keyboard->type][0][0];
    keyboard->CallBack = CallBack;
    keyboard->cb_data = cb_data;
    BUTTON_RegisterCallback(&keyboard->action, NAV_BUTTONS,
                            BUTTON_PRESS | BUTTON_LONGPRESS | BUTTON_PRIORITY, press_cb, keyboard);
    return obj;
}

void GUI_DrawKeyboard(guiObject_t *obj) {
    guiKeyboard_t *keyboard = (guiKeyboard_t *)obj;
    // The fill erases the whole screen, so keys and text must come after it.
    LCD_FillRect(0, 0, LCD_WIDTH, LCD_HEIGHT, Display.keyboard.fill_color);
    kb_draw_keys(keyboard, KB_DRAW, 0, NULL);
    kb_draw_text(keyboard);
}

// Zero picks and lights a key, a positive press_type empties the text if that key is DEL, and a
// negative one carries the key out.
u8 GUI_TouchKeyboard(guiObject_t *obj, struct touch *coords, s8 press_type) {
    guiKeyboard_t *keyboard = (guiKeyboard_t *)obj;
    if (press_type == 0) {
        // Once a key is held, further calls with zero do not move to another, so sliding the
        // finger changes nothing. A touch that began between keys goes on searching until it meets
        // one.
        if (coords && (keyboard->lastchar == 0 || (keyboard->flags & KB_FLAG_NAVIGATE))) {
            u8 old = keyboard->lastchar;
            u8 code = kb_draw_keys(keyboard, KB_COMPARE_AND_PRESS, 0, coords);
            // A button highlight elsewhere is put out; if the touched key is the highlighted one,
            // it simply stays lit.
            if (old && old != code) kb_draw_keys(keyboard, KB_RELEASE, old, NULL);
            keyboard->flags &= ~KB_FLAG_NAVIGATE;
            keyboard->lastchar = code;
        }
        return 1;
    }
    if (keyboard->flags & KB_FLAG_NAVIGATE) return 1; // no key of this touch
    if (press_type > 0) {
        // lastchar stays DEL, so the release that follows deletes from an already empty text,
        // which has no effect.
        if (keyboard->lastchar == KEY_DEL && keyboard->text && keyboard->text[0]) {
            keyboard->text[0] = '\0';
            kb_draw_text(keyboard);
        }
        return 1;
    }
    u8 code = keyboard->lastchar;
    // Cleared before the switch so that the full key redraw for CAPS shows no key as pressed, and
    // so that the next touch can pick a key.
    keyboard->lastchar = 0;
    switch (code) {
    case 0:
        break;
    case KEY_DONE:
        // The key is redrawn first because kb_done calls the callback, which may remove the
        // keyboard.
        kb_draw_keys(keyboard, KB_RELEASE, code, NULL);
        kb_done(keyboard, 0);
        break;
    case KEY_CAPS:
        keyboard->flags ^= KB_FLAG_CAPS;
        kb_draw_keys(keyboard, KB_DRAW, 0, NULL);
        break;
    case KEY_SYMBOLS:
    case KEY_LETTERS:
        kb_switch_layout(keyboard);
        break;
    default:
        kb_draw_keys(keyboard, KB_RELEASE, code, NULL);
        kb_update_string(keyboard, code);
        break;
    }
    return 1;
}

// EXIT cancels, ENTER carries out the highlighted key, and the four directions move the highlight.
// The directions do not look at flags, so a long press moves it as well.
static unsigned press_cb(u32 button, unsigned flags, void *data) {
    guiKeyboard_t *keyboard = (guiKeyboard_t *)data;
    if (button & CHAN_ButtonMask(BUT_EXIT)) {
        if (flags & BUTTON_PRESS) {
            // A non-null cb_data must point to an int: cancelling stores 0, and kb_done leaves a
            // positive value.
            if (keyboard->cb_data) *(int *)keyboard->cb_data = 0;
            // Unregistered before the callback, since action lies inside the keyboard record that
            // the callback may give up.
            BUTTON_UnregisterCallback(&keyboard->action);
            if (keyboard->CallBack) keyboard->CallBack(&keyboard->header, keyboard->cb_data);
        }
        return 1;
    }
    u8 navigating = keyboard->flags & KB_FLAG_NAVIGATE;
    if (button & CHAN_ButtonMask(BUT_ENTER)) {
        // A long ENTER only empties the text on DEL; on other keys it is swallowed and types
        // nothing.
        if (flags & BUTTON_LONGPRESS) {
            if (navigating && keyboard->lastchar == KEY_DEL && keyboard->text &&
                keyboard->text[0]) {
                keyboard->text[0] = '\0';
                kb_draw_text(keyboard);
            }
            return 1;
        }
        if (!navigating) {
            // After a touch nothing is highlighted: enter starts the highlight.
            highlight(keyboard, 0);
            return 1;
        }
        u8 code = keyboard->lastchar;
        switch (code) {
        case KEY_CAPS:
            keyboard->flags ^= KB_FLAG_CAPS;
            // Unlike after a touch, lastchar is kept, so CAPS is drawn highlighted again and
            // another ENTER toggles it back.
            kb_draw_keys(keyboard, KB_DRAW, 0, NULL);
            break;
        case KEY_SYMBOLS:
        case KEY_LETTERS:
            kb_switch_layout(keyboard);
            break;
        case KEY_DONE:
            kb_done(keyboard, 1);
            break;
        default:
            kb_update_string(keyboard, code);
            break;
        }
        return 1;
    }
    MUSIC_Play(MUSIC_KEY_PRESSING);
    // The first direction press after a touch only brings the highlight back, on the first key,
    // without moving it.
    if (!navigating)
        highlight(keyboard, 0);
    else
        navigate_item(keyboard, button);
    return 1;
}

// Draws, finds or presses keys; returns the code of the key found (0 for none).
static u8 kb_draw_keys(guiKeyboard_t *keyboard, enum DrawCmds cmd, u8 code,
                       const struct touch *coords) {
    const char *const *layout = array[keyboard->type];
    for (int row = 0; row < KB_ROWS; row++) {
        for (int idx = 0; layout[row][idx]; idx++) {
            u8 key = (u8)layout[row][idx];
            struct guiBox cell;
            kb_key_cell(layout[row], row, idx, &cell);
            switch (cmd) {
            case KB_DRAW:
                // Drawing the lastchar key as pressed lets the highlight survive a full redraw.
                kb_draw_key(keyboard, key, &cell, key == keyboard->lastchar);
                break;
            case KB_COMPARE_AND_PRESS:
                // The whole cell is tested, not the smaller face drawn in it, so a touch in the
                // gap between two faces still finds a key.
                if (coords && gui_point_in_box(&cell, coords->x, coords->y)) {
                    kb_draw_key(keyboard, key, &cell, 1);
                    return key;
                }
                break;
            case KB_PRESS:
            case KB_RELEASE:
                if (key == code) {
                    kb_draw_key(keyboard, key, &cell, cmd == KB_PRESS);
                    return key;
                }
                break;
            }
        }
    }
    return 0;
}

static void kb_draw_key(guiKeyboard_t *keyboard, u8 code, const struct guiBox *cell, u8 pressed) {
    const struct disp_keyboard *theme = &Display.keyboard;
    u16 bg, fg;
    if (code == KEY_DONE) {
        bg = theme->bg_key3;
        fg = theme->fg_key3;
    } else if (code == KEY_CAPS || code == KEY_DEL || code == KEY_SYMBOLS || code == KEY_LETTERS) {
        bg = theme->bg_key2;
        fg = theme->fg_key2;
    } else {
        bg = theme->bg_key1;
        fg = theme->fg_key1;
    }
    // A pressed key is shown by swapping its face and text colours.
    if (pressed) {
        u16 swap = bg;
        bg = fg;
        fg = swap;
    }
    // A 32x52 cell gets a 26x38 face, which leaves the gaps between keys.
    u16 x = (u16)(cell->x + KEY_INSET_X), y = (u16)(cell->y + KEY_INSET_Y);
    u16 w = (u16)(cell->width - 2 * KEY_INSET_X), h = (u16)(cell->height - 2 * KEY_INSET_Y);
    LCD_FillRoundRect(x, y, w, h, KEY_RADIUS, bg);

    char letter[2] = {(char)code, '\0'};
    const char *label = letter;
    for (unsigned i = 0; i < ARRAY_SIZE(special_keys); i++) {
        if (special_keys[i].code == code) label = _tr(special_keys[i].label);
    }
    // label still points at letter for character keys, so this late change reaches the printed
    // text.
    if (code >= 'A' && code <= 'Z' && !(keyboard->flags & KB_FLAG_CAPS))
        letter[0] = (char)(code - 'A' + 'a');
    // The space bar has a face only; leaving before LCD_SetFont means there is no font to restore.
    if (code == ' ') return;
    u8 old_font = LCD_SetFont(theme->font);
    u16 text_w, text_h;
    LCD_GetStringDimensions((const u8 *)label, &text_w, &text_h);
    LCD_SetFontColor(fg);
    // The difference is signed, so a label wider than its face starts to the left of it: width 38
    // and text 50 give an offset of -6.
    LCD_PrintStringXY((unsigned)(x + ((int)w - text_w) / 2), (unsigned)(y + ((int)h - text_h) / 2),
                      label);
    LCD_SetFont(old_font);
}

static void kb_key_cell(const char *row_keys, int row, int idx, struct guiBox *cell) {
    u8 code = (u8)row_keys[idx];
    for (unsigned i = 0; i < ARRAY_SIZE(special_keys); i++) {
        if (special_keys[i].code == code) {
            *cell = special_keys[i].cell;
            return;
        }
    }
    // The character keys of a row are centred on the screen.
    int n = 0, k = 0;
    // n counts the character keys of the row and k those before idx. On a 320 pixel wide screen
    // the seven letters of the CAPS row start at (320 - 224) / 2 = 48, and B, with k = 4, lands at
    // 48 + 128 = 176. They end at 272, between CAPS and DEL.
    for (int i = 0; row_keys[i]; i++) {
        if ((u8)row_keys[i] <= ' ') continue;
        if (i < idx) k++;
        n++;
    }
    cell->x = (u16)((LCD_WIDTH - n * KEY_W) / 2 + KEY_W * k);
    cell->y = (u16)(KEYS_Y + KEY_H * row);
    cell->width = KEY_W;
    cell->height = KEY_H;
}

static void kb_draw_text(guiKeyboard_t *keyboard) {
    // The box is refilled each time so that a shortened text leaves no remains.
    LCD_FillRoundRect(TEXTBOX_X, TEXTBOX_Y, TEXTBOX_W, TEXTBOX_H, KEY_RADIUS, TEXTBOX_COLOR);
    u8 old_font = LCD_SetFont(Display.keyboard.font);
    u16 w, h;
    // Measuring a fixed letter keeps the line at the same height for any text, even an empty one.
    LCD_GetStringDimensions((const u8 *)"A", &w, &h);
    LCD_SetFontColor(TEXT_COLOR);
    LCD_PrintStringXY(TEXT_X, (unsigned)((TEXTBOX_H - (int)h) / 2 + 2),
                      keyboard->text ? keyboard->text : "");
    LCD_SetFont(old_font);
}

static void kb_update_string(guiKeyboard_t *keyboard, u8 ch) {
    char *text = keyboard->text;
    if (!text) return;
    size_t len = strlen(text);
    if (ch == KEY_DEL) {
        if (len) text[len - 1] = '\0';
    } else if (keyboard->type == KEYBOARD_NUM) {
        if (ch < '0' || ch > '9') return;
        s64 value = 0;
        // Stopping once value passes max_size keeps a long existing text from overflowing the sum.
        for (const char *p = text; *p >= '0' && *p <= '9' && value <= keyboard->max_size; p++)
            value = value * 10 + (*p - '0');
        value = value * 10 + (ch - '0');
        // With max_size 255 and text 25, a 5 gives 255 and is taken, while a 6 gives 256 and is
        // dropped without a sound.
        if (value > keyboard->max_size) return;
        char digits[24];
        int n = 0;
        // Digits come out last first and are reversed below. The loop runs at least once, so zero
        // is written as 0. Since the text is rebuilt from the value, typing 5 after 0 gives 5, not
        // 05.
        do {
            digits[n++] = (char)('0' + value % 10);
            value /= 10;
        } while (value);
        for (int i = 0; i < n; i++)
            text[i] = digits[n - 1 - i];
        text[n] = '\0';
    } else {
        // The length is checked before the append, which writes the character and a new
        // terminator.
        if ((s64)len >= keyboard->max_size) {
            MUSIC_Play(MUSIC_MAXLEN);
            return;
        }
        if (ch >= 'A' && ch <= 'Z' && !(keyboard->flags & KB_FLAG_CAPS)) ch = (u8)(ch - 'A' + 'a');
        text[len] = (char)ch;
        text[len + 1] = '\0';
    }
    kb_draw_text(keyboard);
}

// The number layout has no switch keys, so this toggles between letters and symbols. The rows
// differ in length and key positions, so the screen is repainted through GUI_DrawKeyboard instead
// of drawing new keys over the old.
static void kb_switch_layout(guiKeyboard_t *keyboard) {
    keyboard->type = keyboard->type == KEYBOARD_ALPHA ? KEYBOARD_SPECIAL : KEYBOARD_ALPHA;
    if (keyboard->flags & KB_FLAG_NAVIGATE) {
        // The highlight stays on the switch key, now of the other layout.
        keyboard->last_row = KB_ROWS - 1;
        keyboard->last_col = 0;
        keyboard->lastchar = (u8)array[keyboard->type][KB_ROWS - 1][0];
    }
    _GUI_Redraw(&keyboard->header);
}

static void kb_done(guiKeyboard_t *keyboard, u8 by_button) {
    keyboard->lastchar = 0;
    if (by_button) {
        int *result = (int *)keyboard->cb_data;
        // A positive value set by the caller is kept: 0 becomes 1, 3 stays 3. A touched DONE
        // changes neither the result nor the button registration.
        if (result && *result <= 0) *result = 1;
        BUTTON_UnregisterCallback(&keyboard->action);
    }
    if (keyboard->CallBack) keyboard->CallBack(&keyboard->header, keyboard->cb_data);
}

// Columns count bytes of the row string, special keys included. Up and down do not store a
// shortened column: from P (column 9), down goes to L, DEL, DONE and then back to P.
static void navigate_item(guiKeyboard_t *keyboard, u32 button) {
    const char *const *layout = array[keyboard->type];
    int row = keyboard->last_row;
    int len = (int)strlen(layout[row]);
    u8 code;
    if (button & (CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT))) {
        int dir = (button & CHAN_ButtonMask(BUT_LEFT)) ? -1 : 1;
        if (row == KB_ROWS - 1 && keyboard->type != KEYBOARD_NUM) {
            // The three wide keys of the last row: the remembered column stays for up and down.
            const char *pos = strchr(layout[row], keyboard->lastchar);
            // strchr matches the terminator when lastchar is 0, which would give an index past the
            // last key, hence the second test.
            int idx = pos && keyboard->lastchar ? (int)(pos - layout[row]) : 0;
            code = (u8)layout[row][(idx + dir + len) % len];
        } else {
            // A remembered column beyond this row starts from its last key: column 9 in the
            // nine-key row counts as 8, and right then wraps to 0.
            int col = keyboard->last_col < len ? keyboard->last_col : len - 1;
            col = (col + dir + len) % len;
            keyboard->last_col = (u8)col;
            code = (u8)layout[row][col];
        }
    } else {
        int dir = (button & CHAN_ButtonMask(BUT_UP)) ? -1 : 1;
        // Adding KB_ROWS keeps the remainder from going negative: up from row 0 gives (0 - 1 + 4)
        // % 4 = 3.
        row = (row + dir + KB_ROWS) % KB_ROWS;
        keyboard->last_row = (u8)row;
        len = (int)strlen(layout[row]);
        code = (u8)layout[row][keyboard->last_col < len ? keyboard->last_col : len - 1];
    }
    highlight(keyboard, code);
}

// Moves the highlight to the key code (0: the first key of the first row) and turns button
// navigation on.
static void highlight(guiKeyboard_t *keyboard, u8 code) {
    if (!code) {
        keyboard->last_row = 0;
        keyboard->last_col = 0;
        code = (u8)array[keyboard->type][0][0];
    }
    // The old key is put out while lastchar still names it; after a touch this may be the key
    // under the finger.
    if (keyboard->lastchar && keyboard->lastchar != code)
        kb_draw_keys(keyboard, KB_RELEASE, keyboard->lastchar, NULL);
    keyboard->flags |= KB_FLAG_NAVIGATE;
    keyboard->lastchar = code;
    kb_draw_keys(keyboard, KB_PRESS, code, NULL);
}
