#ifndef TESTS_PAGE_CHECKS_H
#define TESTS_PAGE_CHECKS_H

// Checks of what a page shows, for page tests on the booted firmware: a region showing a text,
// every text of the page fitting its box, and driving value selectors by their arrows.

#include "page_fixture.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/textsel.h"

#include <functional>
#include <stdlib.h>
#include <string>
#include <vector>

namespace page_test {

struct Box {
    int x, y, w, h;
};

inline std::vector<u32> Grab(const Box &b) {
    std::vector<u32> pixels;
    for (int y = b.y; y < b.y + b.h; y++)
        for (int x = b.x; x < b.x + b.w; x++)
            pixels.push_back(sim::Pixel(x, y));
    return pixels;
}

// The region is unchanged by drawing the expected text over it in the style given.
inline testing::AssertionResult ShowsText(const Box &b, const struct LabelDesc &desc,
                                          const std::string &text) {
    std::vector<u32> before = Grab(b);
    GUI_DrawLabelHelper((u16)b.x, (u16)b.y, (u16)b.w, (u16)b.h, text.c_str(), &desc, 0);
    std::vector<u32> after = Grab(b);
    int differ = 0;
    for (size_t i = 0; i < before.size(); i++)
        differ += before[i] != after[i];
    if (differ == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << b.x << ", " << b.y << ") does not show \"" << text
                                       << "\": " << differ << " pixels differ";
}

// A label shows this text in its own box and style.
inline testing::AssertionResult LabelShows(guiLabel_t &label, const std::string &text) {
    const struct guiBox &b = label.header.box;
    return ShowsText({b.x, b.y, b.width, b.height}, label.desc, text);
}

inline std::string SelText(guiTextSelect_t &sel) {
    return sel.ValueCB(&sel.header, 0, sel.cb_data);
}

inline std::string LabelText(guiLabel_t &label) {
    return label.strCallback ? label.strCallback(&label.header, label.cb_data)
                             : (const char *)label.cb_data;
}

// Every shown text of the page that is wider than its room: labels their box (when it has a
// width), buttons their picture less a margin, value selectors the room between the arrows.
inline std::vector<std::string> UnfitTexts() {
    std::vector<std::string> unfit;
    for (guiObject_t *obj = gui_object_list(); obj; obj = obj->next) {
        std::vector<guiObject_t *> objs = {obj};
        if (obj->Type == Scrollable)
            for (guiObject_t *row = ((guiScrollable_t *)obj)->head; row; row = row->next)
                objs.push_back(row);
        for (guiObject_t *o : objs) {
            if (OBJ_IS_HIDDEN(o)) continue;
            std::string text;
            int room = 0, font = 0;
            if (o->Type == Label) {
                guiLabel_t *l = (guiLabel_t *)o;
                if (!o->box.width || (!l->strCallback && !l->cb_data)) continue;
                text = LabelText(*l);
                room = o->box.width;
                font = l->desc.font;
            } else if (o->Type == Button) {
                guiButton_t *b = (guiButton_t *)o;
                if (!b->strCallback) continue;
                text = b->strCallback(o, b->cb_data);
                room = o->box.width - 4;
                font = Display.font[FONT_BUTTON].font;
            } else if (o->Type == TextSelect) {
                guiTextSelect_t *s = (guiTextSelect_t *)o;
                text = SelText(*s);
                room = o->box.width - 32 + 8; // the text may reach a little onto the arrows
                font = Display.font[FONT_TEXTSEL].font;
            } else {
                continue;
            }
            u8 old = LCD_SetFont(font);
            u16 w = 0, h = 0;
            LCD_GetStringDimensions((const u8 *)text.c_str(), &w, &h);
            LCD_SetFont(old);
            if (w > room)
                unfit.push_back("\"" + text + "\" " + std::to_string(w) + " > " +
                                std::to_string(room) + " at " + std::to_string(o->box.x) + "," +
                                std::to_string(o->box.y));
        }
    }
    return unfit;
}

// Where an object puts pixels: its box, but for a label that fills nothing only its text, placed
// as the label places it (a text wider than its box runs on to the right).
inline struct guiBox DrawnArea(guiObject_t *obj) {
    struct guiBox area = obj->box;
    if (obj->Type != Label) return area;
    guiLabel_t *l = (guiLabel_t *)obj;
    if (l->desc.style == LABEL_FILL || l->desc.style == LABEL_LISTBOX) return area;
    std::string text = LabelText(*l);
    u8 old = LCD_SetFont(l->desc.font);
    u16 w = 0, h = 0;
    LCD_GetStringDimensions((const u8 *)text.c_str(), &w, &h);
    LCD_SetFont(old);
    if (text.empty()) return {area.x, area.y, 0, 0};
    int text_w = w + 1, x = area.x, aw = area.width;
    if (l->desc.fill_color != l->desc.outline_color) {
        x += 2;
        aw -= 4;
    }
    int tx = text_w < aw && l->desc.style == LABEL_RIGHT  ? x + aw - text_w
             : text_w < aw && l->desc.style != LABEL_LEFT ? x + (aw - text_w + 1) / 2 + 1
                                                          : x + 1;
    return {(u16)tx, area.y, (u16)w, area.height};
}

// Shown objects that reach beyond the screen, and pairs that draw over each other. A list's own
// area holds its rows and is left out.
inline std::vector<std::string> OverlappingObjects() {
    std::vector<guiObject_t *> objs;
    for (guiObject_t *obj = gui_object_list(); obj; obj = obj->next) {
        if (OBJ_IS_HIDDEN(obj)) continue;
        if (obj->Type != Scrollable) {
            objs.push_back(obj);
            continue;
        }
        for (guiObject_t *row = ((guiScrollable_t *)obj)->head; row; row = row->next)
            if (!OBJ_IS_HIDDEN(row)) objs.push_back(row);
    }
    std::vector<std::string> found;
    for (guiObject_t *obj : objs) {
        struct guiBox a = DrawnArea(obj);
        if (a.x + a.width > LCD_WIDTH || a.y + a.height > LCD_HEIGHT)
            found.push_back("(" + std::to_string(a.x) + "," + std::to_string(a.y) + " " +
                            std::to_string(a.width) + "x" + std::to_string(a.height) +
                            ") leaves the screen");
    }
    for (size_t i = 0; i < objs.size(); i++) {
        for (size_t j = i + 1; j < objs.size(); j++) {
            struct guiBox a = DrawnArea(objs[i]), b = DrawnArea(objs[j]);
            if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                b.y < a.y + a.height)
                found.push_back("(" + std::to_string(a.x) + "," + std::to_string(a.y) + " " +
                                std::to_string(a.width) + "x" + std::to_string(a.height) +
                                ") and (" + std::to_string(b.x) + "," + std::to_string(b.y) + " " +
                                std::to_string(b.width) + "x" + std::to_string(b.height) + ")");
        }
    }
    return found;
}

// A model bound already, so that no binding dialog holds the splash page.
inline void BindModel(int model) {
    std::string file = "models/model" + std::to_string(model) + ".ini";
    std::string text = sim::ReadFile(file);
    size_t radio = text.find("[radio]\n");
    ASSERT_NE(radio, std::string::npos);
    sim::WriteFile(file, text.insert(radio + 8, "fixed_id=123456\n"));
}

inline int SelWidth(enum TextSelectType type) {
    return type == TEXTSELECT_128 ? 128 : type == TEXTSELECT_96 ? 96 : 64;
}

class ModelPageTest : public PageTest {
  protected:
    void Open(enum PageID id, int page = 0) {
        PAGE_PushByID(id, page);
        sim::Advance(300);
        ASSERT_EQ(PAGE_GetID(), id);
    }
    // A tap on the left (dir < 0) or right arrow of a value selector.
    void Arrow(guiTextSelect_t &sel, int dir, u32 hold_ms = 50) {
        const struct guiBox &b = sel.header.box;
        Tap(dir < 0 ? b.x + 8 : b.x + b.width - 8, b.y + 8, hold_ms);
    }
    void Arrows(guiTextSelect_t &sel, int dir, int times) {
        for (int i = 0; i < times; i++)
            Arrow(sel, dir);
    }
    // Steps a selector until value() is target: held arrows while far, taps when near.
    void StepTo(guiTextSelect_t &sel, const std::function<int()> &value, int target, int longstep) {
        const struct guiBox &b = sel.header.box;
        int dir = target > value() ? 1 : -1;
        if (abs(target - value()) > 3 * longstep) {
            sim::Touch(dir < 0 ? b.x + 8 : b.x + b.width - 8, b.y + 8);
            for (int i = 0; i < 2000 && abs(target - value()) > 2 * longstep; i++)
                sim::Advance(10);
            sim::Release();
            sim::Advance(250);
        }
        for (int i = 0; i < 2000 && value() != target; i++)
            Arrow(sel, target > value() ? 1 : -1);
        ASSERT_EQ(value(), target);
    }
    void Center(guiObject_t *obj) {
        Tap(obj->box.x + obj->box.width / 2, obj->box.y + obj->box.height / 2);
    }
};

} // namespace page_test

#endif
