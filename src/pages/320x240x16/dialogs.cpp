#include "pages/320x240x16/dialogs.h"

// The dialogs are drawn with the dialog widgets, which come later; until then they stay closed.

void PAGE_ShowSafetyDialog(void) {}

void PAGE_ShowBindingDialog(u8 update) {
    (void)update;
}

void PAGE_CloseBindingDialog(void) {}

void PAGE_ShowLowBattDialog(void) {}

void PAGE_ShowModuleDialog(const char **missing) {
    (void)missing;
}

void PAGE_ShowResetPermTimerDialog(void *guiHeader, void *data) {
    (void)guiHeader;
    (void)data;
}

void PAGE_ShowInvalidStandardMixerDialog(void *guiObj) {
    (void)guiObj;
}

void PAGE_ShowWarning(const char *title, const char *str) {
    (void)title;
    (void)str;
}

int PAGE_DialogVisible(void) {
    return 0;
}
