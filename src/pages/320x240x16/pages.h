#ifndef PAGES_PAGES_H
#define PAGES_PAGES_H

// The page manager: the table of all pages, the current page with its periodic event, the
// page stack for going back, the standard header (exit icon and title), the routing of the
// navigation buttons to the page, the quick pages of the main screen, and the two memories
// every page keeps its objects and its state in.
//
// Changing page runs the old page's exit, removes every object (zeroing gui_objs) and runs the
// new page's init, so the next refresh repaints the whole screen. Pages never allocate: their
// objects live in their member of gui_objs.u, their other state in their member of pagemem.u.

#include "common.h"
#include "buttons.h"
#include "gui/gui.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/scrollable.h"
#include "pages/320x240x16/dialogs.h"
#include "pages/320x240x16/main_page.h"
#include "pages/320x240x16/menus.h"
#include "pages/320x240x16/lang_select.h"
#include "pages/320x240x16/usb_page.h"
#include "pages/320x240x16/splash_page.h"
#include "pages/320x240x16/model_page.h"
#include "pages/320x240x16/model_config.h"
#include "pages/320x240x16/model_loadsave.h"
#include "pages/320x240x16/reorder_list.h"
#include "pages/320x240x16/advanced/mixer_page.h"
#include "pages/320x240x16/advanced/mixer_setup.h"
#include "pages/320x240x16/advanced/mixer_limits.h"
#include "pages/320x240x16/advanced/mixer_curves.h"
#include "pages/320x240x16/standard/common_standard.h"
#include "pages/320x240x16/datalog_page.h"
#include "pages/320x240x16/set_timer_page.h"
#include "pages/320x240x16/telemconfig_page.h"
#include "pages/320x240x16/telemtest_page.h"
#include "pages/320x240x16/timer_page.h"
#include "pages/320x240x16/trim_page.h"
#include "pages/320x240x16/chantest_page.h"
#include "pages/320x240x16/debuglog_page.h"
#include "pages/320x240x16/tx_configure.h"
#include "pages/320x240x16/scanner_page.h"
#include "pages/320x240x16/range_page.h"
#include "pages/320x240x16/main_layout.h"
#include "pages/320x240x16/toggle_select.h"

// Build target and revision, shown on the splash and USB pages.
#define FIRMWARE_VERSION "emu_zarn8-176841d"

#define PAGE_STACK_SIZE 6 // the base (the main page) and five pages pushed on it

enum PageID {
    PAGEID_MAIN,
    PAGEID_MENU,
    PAGEID_SETTIMER,
    PAGEID_TOUCH,
    PAGEID_MODELMNU,
    PAGEID_TXMENU,
    PAGEID_USB,
    PAGEID_DEBUGLOG,
    PAGEID_MODEL,
    PAGEID_MIXER,
    PAGEID_REVERSE,
    PAGEID_DREXP,
    PAGEID_SUBTRIM,
    PAGEID_TRAVELADJ,
    PAGEID_THROCURVES,
    PAGEID_PITCURVES,
    PAGEID_THROHOLD,
    PAGEID_GYROSENSE,
    PAGEID_SWASH,
    PAGEID_FAILSAFE,
    PAGEID_SWITCHASSIGN,
    PAGEID_TIMER,
    PAGEID_TELEMCFG,
    PAGEID_TRIM,
    PAGEID_DATALOG,
    PAGEID_MAINCFG,
    PAGEID_TXCFG,
    PAGEID_CHANMON,
    PAGEID_TELEMMON,
    PAGEID_RANGE,
    PAGEID_INPUTMON,
    PAGEID_BTNMON,
    PAGEID_SCANNER,
    PAGEID_SPLASH,
    PAGEID_EDITLIMIT,
    PAGEID_MIXTEMPL,
    PAGEID_EDITCURVE,
    PAGEID_LOADSAVE,
    PAGEID_REORDER,
    PAGEID_LANGUAGE,
    PAGEID_CALIB,
    PAGEID_TRIMEDIT,
    PAGEID_TGLEDIT,
    PAGEID_PROTOCFG,
    PAGEID_TYPECFG,
    PAGEID_TRAINCFG,
    PAGEID_LAST,
};

// Page classes: the high nibble names the menu listing the page, the low bits the mixer modes
// (Model.mixer_mode) in which it applies.
#define PAGE_CLASS_MENU_MASK 0xF0
#define PAGE_CLASS_MAINMENU  0x10
#define PAGE_CLASS_MODELMENU 0x20
#define PAGE_CLASS_TXMENU    0x30
#define PAGE_CLASS_MODE_MASK 0x03

struct page {
    void (*init)(int i);
    void (*event)(void);
    void (*exit)(void);
    const char *pageName; // untranslated; none for pages that name themselves
};

extern const struct page pages[PAGEID_LAST];

// The pictures of the page headers, all 32 x 31.
enum Icons {
    ICON_EXIT,
    ICON_OPTIONS,
    ICON_PREVPAGE,
    ICON_NEXTPAGE,
    ICON_CHANTEST,
    ICON_MODELICO,
    ICON_ORDER,
    ICON_LAYOUT_ADD,
    ICON_LAYOUT_CFG,
    ICON_LAST,
};

extern const struct ImageMap icons[ICON_LAST];

// The objects of the header, shared by every page.
struct page_obj {
    guiButton_t exitico; // the exit icon, or the Cancel button
    guiLabel_t title;
    guiButton_t previco;
    guiButton_t nextico; // or the Ok button
};

struct gui_objs {
    struct page_obj page;
    struct dialog_obj dialog;
    union {
        struct mainpage_obj mainpage;
        struct menu_obj menu;
        struct lang_obj lang;
        struct usb_obj usb;
        struct splash_obj splash;
        struct modelpage_obj modelpage;
        struct modelcfg_obj modelcfg;
        struct modelload_obj modelload;
        struct reorder_obj reorder;
        struct mixer_obj mixer;
        struct mixtemplate_obj mixtemplate;
        struct limit_obj limit;
        struct curve_obj curve;
        union stdmix_obj stdmix;
        struct timer_obj timer;
        struct settimer_obj settimer;
        struct trim_obj trim;
        struct trimedit_obj trimedit;
        struct telemconfig_obj telemconfig;
        struct telemtest_obj telemtest;
        struct datalog_obj datalog;
        struct chantest_obj chantest;
        struct debuglog_obj debuglog;
        struct tx_obj tx;
        struct scanner_obj scanner;
        struct range_obj range;
        struct mainlayout_obj mainlayout;
        struct toggle_obj toggle;
    } u;
};

struct pagemem {
    union {
        struct main_page main_page;
        struct menu_page menu_page;
        struct usb_page usb_page;
        struct splash_page splash_page;
        struct model_page model_page;
        struct mixer_page mixer_page;
        struct stdmix_page stdmix_page;
        struct permanent_timer permanent_timer;
        struct trim_page trim_page;
        struct telemtest_page telemtest_page;
        struct datalog_page datalog_page;
        struct chantest_page chantest_page;
        struct tx_configure_page tx_configure_page;
        struct scanner_page scanner_page;
        struct range_page range_page;
        struct layout_page layout_page;
        struct toggle_select_page toggle_select_page;
    } u;
    u8 modal_page;
};

extern struct gui_objs gui_objs;
extern struct pagemem pagemem;

typedef void (*pageCmd_t)(guiObject_t *obj, const void *data);

// Start-up and the main loop.
void PAGE_Init(void);
void PAGE_Event(void);
void PAGE_Exit(void);
// Ends a running range test (exit, then init again), so the radio is back at normal power.
void PAGE_Test(void);

// Changing page. Nothing happens while the page is modal or a dialog is open.
void PAGE_ChangeByID(enum PageID id, s8 menuPage);
void PAGE_PushByID(enum PageID id, int page);
void PAGE_Pop(void);

u8 PAGE_SetModal(u8 _modal); // returns the previous value
u8 PAGE_GetModal(void);
// The page's own button handler; it is offered the navigation buttons before the GUI. None:
// the arrows step through the quick pages and long presses of enter and exit run the page's
// Ok and exit commands. Every page change sets the default (exit goes back).
void PAGE_SetActionCB(buttonCallback_t callback);
// The page's main list and where the position of its selected row is kept between visits.
void PAGE_SetScrollable(guiScrollable_t *scroll, u16 *selected);
void PAGE_SaveCurrentPos(void);

// The header: the exit icon at (0, 0) and the title (none: no title).
void PAGE_ShowHeader(const char *title);
void PAGE_ShowHeader_SetLabel(labelStrCallback_t label_cb, void *data);
void PAGE_RemoveHeader(void);
guiObject_t *PAGE_CreateOkButton(u16 x, u16 y, pageCmd_t CallBack);
guiObject_t *PAGE_CreateCancelButton(u16 x, u16 y, pageCmd_t CallBack);
void PAGE_RemoveAllObjects(void);

// The page table.
const char *PAGE_GetName(int i); // translated title, "" for a page without one
int PAGE_GetNumPages(void);
int PAGE_GetStartPage(void);
u8 PAGE_GetClass(int i);
// Whether a page of class page_class applies in the model's mixer mode.
u8 PAGE_ClassInMixerMode(u8 page_class);
int PAGE_GetID(void);        // the current page
int PAGE_GetCurrentID(void); // the page on top of the stack

// Quick pages: left and right on the main screen step through a ring of the main page and the
// model's four quick pages.
int PAGE_IsValidQuickPage(int page);
unsigned PAGE_QuickPage(u32 buttons, u8 flags, void *data);
void PAGE_ChangeQuick(int dir);

// 1 when the protocol reports telemetry as on; otherwise the reason, written into str.
int PAGE_TelemStateCheck(char *str, int strlen);

#endif
