/*
 * Routes the navigation buttons and moves between pages. Every page change ends in
 * PAGE_ChangeByID, which runs the old page's exit, clears the screen, resets the button handler
 * and calls the new page's init. Push and pop only move page_stack around that call, while quick
 * pages and the splash page skip the stack and leave it at its base. Button events enter through
 * page_change_cb, go to ActionCB if one is set, and otherwise step the quick pages or run the
 * stored enter and exit commands. PAGE_Init must run first, since it sets up the stack and
 * registers the buttons.
 */
#include "pages/320x240x16/pages.h"
#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "protocol/protocol.h"
#include "telemetry.h"
#include "pages/320x240x16/standard/curves_page.h"
#include "pages/320x240x16/standard/drexp_page.h"
#include "pages/320x240x16/standard/failsafe_page.h"
#include "pages/320x240x16/standard/gyrosense_page.h"
#include "pages/320x240x16/standard/reverse_page.h"
#include "pages/320x240x16/standard/subtrim_page.h"
#include "pages/320x240x16/standard/swash_page.h"
#include "pages/320x240x16/standard/switchassign_page.h"
#include "pages/320x240x16/standard/throhold_page.h"
#include "pages/320x240x16/standard/traveladj_page.h"

#include <string.h>

#define BUT_MASK(b) CHAN_ButtonMask(b)
#define NAV_BUTTONS                                                                                \
    (BUT_MASK(BUT_LEFT) | BUT_MASK(BUT_RIGHT) | BUT_MASK(BUT_DOWN) | BUT_MASK(BUT_UP) |            \
     BUT_MASK(BUT_ENTER) | BUT_MASK(BUT_EXIT))
#define HEADER_TITLE_X 40
#define HEADER_TITLE_Y 10
// Position 0 of the ring is the main page and position n is quickpage[n - 1].
#define QUICK_RING     (NUM_QUICKPAGES + 1) // the main page and the quick pages

// Static prototypes
static unsigned page_change_cb(u32 buttons, unsigned flags, void *data);
static unsigned default_button_action_cb(u32 button, unsigned flags, void *data);
static void changepage_cb(guiObject_t *obj, const void *data);
static const char *ok_cb(guiObject_t *obj, const void *data);
static const char *cancel_cb(guiObject_t *obj, const void *data);
static void go_to_base(void);
static int is_quick_page(int page);

struct gui_objs gui_objs;
struct pagemem pagemem;

// Indexed by enum PageID, so rows must keep the order of the enum. A NULL event or exit is skipped
// and a NULL name reads as "", but init is called without a test, so every row needs one.
const struct page pages[PAGEID_LAST] = {
    {PAGE_MainInit, PAGE_MainEvent, PAGE_MainExit, "Main page"},
    {PAGE_MenuInit, NULL, NULL, "Main menu"},
    {PAGE_SetTimerInit, NULL, PAGE_SetTimerExit, "Set permanent timer"},
    {PAGE_TouchInit, PAGE_TouchEvent, PAGE_TouchExit, "Touch Test"},
    {PAGE_ModelMenuInit, NULL, NULL, "Model menu"},
    {PAGE_TxMenuInit, NULL, NULL, "Transmitter menu"},
    {PAGE_USBInit, PAGE_USBEvent, PAGE_USBExit, "USB"},
    {PAGE_DebuglogInit, PAGE_DebuglogEvent, NULL, "Debuglog"},
    {PAGE_ModelInit, PAGE_ModelEvent, NULL, "Model setup"},
    {PAGE_MixerInit, NULL, PAGE_MixerExit, "Mixer"},
    {PAGE_ReverseInit, NULL, NULL, "Reverse"},
    {PAGE_DrExpInit, PAGE_DrExpCurvesEvent, NULL, "D/R & Exp"},
    {PAGE_SubtrimInit, NULL, NULL, "Subtrim"},
    {PAGE_TravelAdjInit, NULL, NULL, "Travel adjust"},
    {PAGE_ThroCurvesInit, PAGE_CurvesEvent, NULL, "Throttle curves"},
    {PAGE_PitCurvesInit, PAGE_CurvesEvent, NULL, "Pitch curves"},
    {PAGE_ThroHoldInit, NULL, NULL, "Throttle hold"},
    {PAGE_GyroSenseInit, NULL, NULL, "Gyro sense"},
    {PAGE_SwashInit, NULL, NULL, "Swash"},
    {PAGE_FailSafeInit, NULL, NULL, "Fail-safe"},
    {PAGE_SwitchAssignInit, NULL, NULL, "Switch assignment"},
    {PAGE_TimerInit, PAGE_TimerEvent, NULL, "Timers"},
    {PAGE_TelemconfigInit, PAGE_TelemconfigEvent, NULL, "Telemetry config"},
    {PAGE_TrimInit, NULL, NULL, "Trims"},
    {PAGE_DatalogInit, PAGE_DatalogEvent, NULL, "Datalog"},
    {PAGE_MainLayoutInit, PAGE_MainLayoutEvent, PAGE_MainLayoutExit, "Main page config"},
    {PAGE_TxConfigureInit, NULL, NULL, "Transmitter config"},
    {PAGE_ChantestInit, PAGE_ChantestEvent, PAGE_ChantestExit, "Channel monitor"},
    {PAGE_TelemtestInit, PAGE_TelemtestEvent, NULL, "Telemetry monitor"},
    {PAGE_RangeInit, NULL, PAGE_RangeExit, "Range Test"},
    {PAGE_InputtestInit, PAGE_ChantestEvent, PAGE_ChantestExit, "Input monitor"},
    {PAGE_ButtontestInit, PAGE_ChantestEvent, PAGE_ChantestExit, "Button monitor"},
    {PAGE_ScannerInit, PAGE_ScannerEvent, PAGE_ScannerExit, "Scanner"},
    {PAGE_SplashInit, PAGE_SplashEvent, PAGE_SplashExit, "Welcome"},
    {PAGE_EditLimitsInit, NULL, NULL, NULL},
    {PAGE_MixTemplateInit, PAGE_MixTemplateEvent, NULL, NULL},
    {PAGE_EditCurvesInit, NULL, NULL, NULL},
    {PAGE_LoadSaveInit, NULL, NULL, NULL},
    {PAGE_ReorderInit, NULL, NULL, NULL},
    {PAGE_LanguageInit, NULL, NULL, "Select Language"},
    {PAGE_CalibInit, NULL, NULL, NULL},
    {PAGE_TrimEditInit, NULL, NULL, NULL},
    {PAGE_ToggleEditInit, NULL, PAGE_ToggleEditExit, NULL},
    {PAGE_ModelProtoInit, NULL, NULL, NULL},
    {PAGE_ModelConfigInit, NULL, NULL, NULL},
    {PAGE_TrainConfigInit, NULL, NULL, NULL},
};

// Indexed by enum PageID like pages. For example 0x21 is listed in the model menu and applies in
// mixer mode bit 1 only, 0x22 in bit 2 only, and 0x23 in both. Class 0 is in no menu and no mode,
// so such a page can't be a quick page.
static const u8 page_class[PAGEID_LAST] = {
    0,    0,    0,    0,    0x13, 0x13, 0x13, 0x13, // 0-7
    0x23, 0x21, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, // 8-15
    0x22, 0x22, 0x22, 0x22, 0x22, 0x23, 0x23, 0x21, // 16-23
    0x23, 0x23, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, // 24-31
    0x33, 0,    0,    0,    0,    0,    0,    0,    // 32-39
    0,    0,    0,    0,    0,    0,                // 40-45
};

// Indexed by enum Icons; the order must match it.
const struct ImageMap icons[ICON_LAST] = {
    {"media/exit.bmp", 32, 31, 0, 0},     {"media/options.bmp", 32, 31, 0, 0},
    {"media/prevpage.bmp", 32, 31, 0, 0}, {"media/nextpage.bmp", 32, 31, 0, 0},
    {"media/chansico.bmp", 32, 31, 0, 0}, {"media/modelico.bmp", 32, 31, 0, 0},
    {"media/orderico.bmp", 32, 31, 0, 0}, {"media/lay_add.bmp", 32, 31, 0, 0},
    {"media/lay_cfg.bmp", 32, 31, 0, 0},
};

// The page on screen. It differs from the top of page_stack after a plain PAGE_ChangeByID, for
// example on a quick page.
static u8 cur_page;
static u8 _page_stack[PAGE_STACK_SIZE];
// Points at the top entry, not past it, so the stack is never empty and page_stack == _page_stack
// means nothing is pushed.
static u8 *page_stack = _page_stack;
static u8 modal;
static buttonCallback_t ActionCB;
static buttonAction_t button_action;
// What a long press of enter or exit runs when ActionCB is NULL. PAGE_RemoveAllObjects clears both
// commands, so a page sets them while it builds its objects.
static pageCmd_t enter_cmd;
static const void *enter_data;
static pageCmd_t exit_cmd;
static const void *exit_data;
static guiScrollable_t *page_scrollable;
// Points to storage owned by the page. It is written when the page is left, so it must still be
// valid then.
static u16 *current_selected;

void PAGE_Init(void) {
    cur_page = PAGEID_MAIN;
    page_stack = _page_stack;
    _page_stack[0] = PAGEID_MAIN;
    modal = 0;
    page_scrollable = NULL;
    current_selected = NULL;
    PAGE_RemoveAllObjects();
    enter_cmd = exit_cmd = NULL;
    ActionCB = default_button_action_cb;
    BUTTON_RegisterCallback(&button_action, NAV_BUTTONS,
                            BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY,
                            page_change_cb, NULL);
    PAGE_ChangeByID(PAGEID_SPLASH, 0);
}

void PAGE_Event(void) {
    if (pages[cur_page].event) pages[cur_page].event();
}

void PAGE_Exit(void) {
    if (pages[cur_page].exit) pages[cur_page].exit();
}

// Calls exit and init directly instead of PAGE_ChangeByID, so it works under a modal page too and
// leaves the stack and the button handler to the page's init.
void PAGE_Test(void) {
    if (cur_page != PAGEID_RANGE) return;
    PAGE_Exit();
    pages[cur_page].init(0);
}

// Doesn't touch the stack, so a later pop returns to the entry below the top, or to the main page
// at the base. A refused change gives no sign to the caller. The unsigned cast also rejects
// negative IDs.
void PAGE_ChangeByID(enum PageID id, s8 menuPage) {
    if ((unsigned)id >= PAGEID_LAST) return;
    if (modal || GUI_IsModal()) return;
    // Must come before the objects are removed, because the row is worked out from the object
    // selected now. The pointers are then cleared so that a page without a list doesn't inherit
    // this one.
    PAGE_SaveCurrentPos();
    page_scrollable = NULL;
    current_selected = NULL;
    // Runs while cur_page still names the old page, since PAGE_Exit looks the handler up through
    // it.
    PAGE_Exit();
    GUI_SelectionNotify(NULL);
    cur_page = (u8)id;
    BUTTON_InterruptLongPress();
    PAGE_RemoveAllObjects();
    GUI_ChangeSelectionOnTouch(1);
    // Set before init, so that a page can install its own handler, or NULL, from there.
    ActionCB = default_button_action_cb;
    pages[id].init(menuPage);
    // The page may itself have changed to another one (the splash page with no delay); what
    // counts is the list registered last.
    if (page_scrollable && current_selected) {
        guiObject_t *obj = GUI_ShowScrollableRowOffset(page_scrollable, *current_selected);
        // With a finger on the screen the selection is left alone; the list is still scrolled to
        // the saved row.
        if (obj && !GUI_InTouch()) GUI_SetSelected(obj);
    }
}

// Makes the same checks as PAGE_ChangeByID beforehand, because a refused change must not leave a
// new entry on the stack. The page argument is cut to signed 8 bits, so only -128 to 127 arrive
// unchanged.
void PAGE_PushByID(enum PageID id, int page) {
    if ((unsigned)id >= PAGEID_LAST || modal || GUI_IsModal()) return;
    // With 6 entries the top index may reach 5; at that depth a further push is logged and
    // dropped, and the current page stays.
    if (page_stack - _page_stack >= PAGE_STACK_SIZE - 1) {
        tfp_printf("ERROR: Page stack limit(%d) exceeded\n", PAGE_STACK_SIZE);
        return;
    }
    page_stack++;
    *page_stack = (u8)id;
    PAGE_ChangeByID(id, (s8)page);
}

void PAGE_Pop(void) {
    // Under an open dialog the change would be refused; the stack must not move either.
    if (modal || GUI_IsModal()) return;
    if (page_stack > _page_stack) {
        page_stack--;
        // The page is built anew with argument 0, not with the value it was pushed with.
        PAGE_ChangeByID((enum PageID)page_stack[0], 0);
    } else {
        PAGE_ChangeByID(PAGEID_MAIN, 0);
    }
}

// While this is nonzero, changing, pushing, popping and returning to the base all do nothing. The
// old value lets a caller restore the state it found.
u8 PAGE_SetModal(u8 _modal) {
    u8 old = modal;
    modal = _modal;
    return old;
}

u8 PAGE_GetModal(void) {
    return modal;
}

void PAGE_SetActionCB(buttonCallback_t callback) {
    ActionCB = callback;
}

// Call this from the page's init: PAGE_ChangeByID clears both pointers just before it and selects
// the saved row just after it.
void PAGE_SetScrollable(guiScrollable_t *scroll, u16 *selected) {
    page_scrollable = scroll;
    current_selected = selected;
}

void PAGE_SaveCurrentPos(void) {
    if (!page_scrollable || !current_selected) return;
    *current_selected = (u16)GUI_ScrollableGetObjRowOffset(page_scrollable, GUI_GetSelected());
}

void PAGE_ShowHeader(const char *title) {
    guiObject_t *obj =
        GUI_CreateIcon(&gui_objs.page.exitico, 0, 0, &icons[ICON_EXIT], changepage_cb, NULL);
    // Keeps the icon out of the selection made with the keys, which have the exit button for the
    // same purpose.
    GUI_SetSelectable(obj, 0);
    if (title && title[0])
        GUI_CreateLabelBox(&gui_objs.page.title, HEADER_TITLE_X, HEADER_TITLE_Y, 0, 0,
                           &Display.font[FONT_TITLE], NULL, NULL, title);
    exit_cmd = changepage_cb;
    exit_data = NULL;
}

void PAGE_ShowHeader_SetLabel(labelStrCallback_t label_cb, void *data) {
    // The title has a single label object, so the one in use has to leave the GUI before it is
    // created again.
    if (OBJ_IS_USED(&gui_objs.page.title.header)) GUI_RemoveObj(&gui_objs.page.title.header);
    GUI_CreateLabelBox(&gui_objs.page.title, HEADER_TITLE_X, HEADER_TITLE_Y, 0, 0,
                       &Display.font[FONT_TITLE], label_cb, NULL, data);
}

// Frees a Cancel button as well, since it uses the exitico object. The exit command stays set, so
// a long press of exit still works where ActionCB is NULL.
void PAGE_RemoveHeader(void) {
    if (OBJ_IS_USED(&gui_objs.page.exitico.header)) GUI_RemoveObj(&gui_objs.page.exitico.header);
    if (OBJ_IS_USED(&gui_objs.page.title.header)) GUI_RemoveObj(&gui_objs.page.title.header);
}

guiObject_t *PAGE_CreateOkButton(u16 x, u16 y, pageCmd_t CallBack) {
    enter_cmd = CallBack;
    // The callback gets 1 for Ok and NULL for Cancel, by button or by long press, so one function
    // can serve both and tell them apart by data.
    enter_data = (const void *)1L;
    return GUI_CreateButton(&gui_objs.page.nextico, x, y, BUTTON_48, ok_cb, 0, CallBack,
                            (const void *)1L);
}

guiObject_t *PAGE_CreateCancelButton(u16 x, u16 y, pageCmd_t CallBack) {
    exit_cmd = CallBack;
    exit_data = NULL;
    return GUI_CreateButton(&gui_objs.page.exitico, x, y, BUTTON_96, cancel_cb, 0, CallBack, NULL);
}

void PAGE_RemoveAllObjects(void) {
    // Cleared ahead of the empty check, so that old commands are dropped even when there is
    // nothing to remove.
    enter_cmd = NULL;
    exit_cmd = NULL;
    if (GUI_IsEmpty()) return;
    GUI_RemoveAllObjects();
    // Only after the GUI has let go of the objects, as they live in this memory. Zeroing also
    // makes the union in gui_objs clean for a page that lays it out differently.
    memset(&gui_objs, 0, sizeof(gui_objs));
    BUTTON_InterruptLongPress();
}

const char *PAGE_GetName(int i) {
    if (i < 0 || i >= PAGEID_LAST || !pages[i].pageName) return "";
    return _tr(pages[i].pageName);
}

int PAGE_GetNumPages(void) {
    return PAGEID_LAST;
}

int PAGE_GetStartPage(void) {
    return PAGEID_MAIN;
}

u8 PAGE_GetClass(int i) {
    return (i >= 0 && i < PAGEID_LAST) ? page_class[i] : 0;
}

// Example: class 0x22 masked with 0x03 gives 2, so the result is 1 when mixer_mode is 2 and 0 when
// it is 1.
u8 PAGE_ClassInMixerMode(u8 cls) {
    return (cls & PAGE_CLASS_MODE_MASK & Model.mixer_mode) ? 1 : 0;
}

int PAGE_GetID(void) {
    return cur_page;
}

// On a quick page opened from the main screen this still gives the main page, while PAGE_GetID
// gives the quick page.
int PAGE_GetCurrentID(void) {
    return *page_stack;
}

int PAGE_IsValidQuickPage(int page) {
    return page != PAGEID_SPLASH && PAGE_ClassInMixerMode(PAGE_GetClass(page));
}

// Steps on the release; the press is only taken, so that its release comes back here.
unsigned PAGE_QuickPage(u32 buttons, u8 flags, void *data) {
    (void)data;
    int set = 0;
    // Or-ing the slots leaves 0 only if all are empty; the arrows are then not taken and stay free
    // for other use.
    for (int i = 0; i < NUM_QUICKPAGES; i++)
        set |= Model.pagecfg2.quickpage[i];
    if (!set) return 0;
    if (!(buttons & (BUT_MASK(BUT_LEFT) | BUT_MASK(BUT_RIGHT)))) return 0;
    if (flags & BUTTON_RELEASE) PAGE_ChangeQuick((buttons & BUT_MASK(BUT_RIGHT)) ? 1 : -1);
    return 1;
}

// Example with slots {11, 0, 14, 0} in mixer mode 2: right from page 11 starts at position 1,
// skips the empty 2 and opens 14 at position 3; right again skips 4 and wraps to the main page. A
// page in no slot counts as position 0. The stack isn't moved, so exit from a quick page leads to
// the main page.
void PAGE_ChangeQuick(int dir) {
    const u8 *quick = Model.pagecfg2.quickpage;
    int pos = 0;
    // An empty slot (0) is not the main page.
    for (int i = 0; i < NUM_QUICKPAGES; i++) {
        if (quick[i] && quick[i] == cur_page) {
            pos = i + 1;
            break;
        }
    }
    // Going back is adding ring size minus one, which keeps the remainder from turning negative:
    // with 5 positions, 0 + 4 gives 4.
    int step = dir > 0 ? 1 : QUICK_RING - 1;
    // Always ends, because position 0 is accepted without a test and each step moves to a
    // neighbouring position.
    do {
        pos = (pos + step) % QUICK_RING;
    } while (pos && !(quick[pos - 1] && PAGE_IsValidQuickPage(quick[pos - 1])));
    enum PageID id = pos ? (enum PageID)quick[pos - 1] : PAGEID_MAIN;
    // With no usable slot the search from the main page comes back to it, and the page is not
    // rebuilt.
    if (id != cur_page) PAGE_ChangeByID(id, 0);
}

// str is written only when 0 is returned.
int PAGE_TelemStateCheck(char *str, int strlen) {
    u8 state = (u8)PROTOCOL_GetTelemetryState(); // unsupported (-1) reads 255
    if (state != PROTO_TELEM_OFF && state != 255) return 1;
    tfp_snprintf(str, strlen, "%s%s%s", _tr("Telemetry"), " ",
                 state == PROTO_TELEM_OFF ? _tr("is turned off") : _tr("is not supported"));
    return 0;
}

static unsigned page_change_cb(u32 buttons, unsigned flags, void *data) {
    // Happens on any event of these buttons, and the event is still passed on below.
    if (cur_page == PAGEID_TELEMMON && (buttons & (BUT_MASK(BUT_ENTER) | BUT_MASK(BUT_EXIT))))
        TELEMETRY_MuteAlarm();
    if (ActionCB) return ActionCB(buttons, flags, data);
    if (!(flags & BUTTON_LONGPRESS)) return PAGE_QuickPage(buttons, (u8)flags, data);
    // Copied first because PAGE_RemoveAllObjects clears enter_cmd and exit_cmd. The button object
    // is gone by the time the command runs, so it is called with NULL as its object.
    pageCmd_t cmd = NULL;
    const void *cmd_data = NULL;
    if ((buttons & BUT_MASK(BUT_ENTER)) && enter_cmd) {
        cmd = enter_cmd;
        cmd_data = enter_data;
    } else if ((buttons & BUT_MASK(BUT_EXIT)) && exit_cmd) {
        cmd = exit_cmd;
        cmd_data = exit_data;
    }
    if (!cmd) return 0;
    PAGE_RemoveAllObjects();
    cmd(NULL, cmd_data);
    return 1;
}

static unsigned default_button_action_cb(u32 button, unsigned flags, void *data) {
    // A quick page reached from the main screen steps on with the arrows, as the main screen
    // does, unless they are for the value selector that holds the selection.
    guiObject_t *selected = GUI_GetSelected();
    if ((button & (BUT_MASK(BUT_LEFT) | BUT_MASK(BUT_RIGHT))) && page_stack == _page_stack &&
        is_quick_page(cur_page) && !(selected && selected->Type == TextSelect) &&
        !(flags & BUTTON_LONGPRESS))
        return PAGE_QuickPage(button, (u8)flags, data);
    // Returning 0 leaves the other buttons to the GUI. Every exit event is taken, even the press
    // that does nothing, so the GUI doesn't act on it too.
    if (!(button & BUT_MASK(BUT_EXIT))) return 0;
    if (flags & BUTTON_LONGPRESS)
        go_to_base();
    else if ((flags & BUTTON_RELEASE) && !(flags & BUTTON_HAD_LONGPRESS))
        PAGE_Pop();
    return 1;
}

static void changepage_cb(guiObject_t *obj, const void *data) {
    (void)data;
    // obj is NULL when this runs as the stored exit command; that goes back one page, while a long
    // press on the icon itself goes to the main page.
    if (obj && GUI_IsButtonLongPress(obj))
        go_to_base();
    else
        PAGE_Pop();
}

static const char *ok_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return _tr("Ok");
}

static const char *cancel_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return _tr("Cancel");
}

static void go_to_base(void) {
    // Checked here as well as in PAGE_Pop, since the stack would otherwise be reset although the
    // page stays.
    if (modal || GUI_IsModal()) return;
    page_stack = _page_stack;
    // At the base PAGE_Pop takes its other branch and opens the main page.
    PAGE_Pop();
}

static int is_quick_page(int page) {
    // Empty slots are skipped, as their 0 equals PAGEID_MAIN and would make the main page look
    // like a quick page.
    for (int i = 0; i < NUM_QUICKPAGES; i++) {
        if (Model.pagecfg2.quickpage[i] && Model.pagecfg2.quickpage[i] == page) return 1;
    }
    return 0;
}
