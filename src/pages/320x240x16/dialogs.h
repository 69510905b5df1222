#ifndef PAGES_DIALOGS_H
#define PAGES_DIALOGS_H

// The standard dialogs the system raises: safety, binding, low battery, missing modules,
// standard-mixer reset, permanent-timer reset and plain warnings.

#include "common.h"
#include "gui/dialog.h"

// The objects of the one dialog of this module, kept in gui_objs.dialog.
struct dialog_obj {
    guiDialog_t dialog;
};

void PAGE_ShowSafetyDialog(void);
void PAGE_ShowBindingDialog(u8 update);
void PAGE_CloseBindingDialog(void);
void PAGE_ShowLowBattDialog(void);
void PAGE_ShowModuleDialog(const char **missing);
void PAGE_ShowResetPermTimerDialog(void *guiHeader, void *data);
void PAGE_ShowInvalidStandardMixerDialog(void *guiObj);
void PAGE_ShowWarning(const char *title, const char *str);
int PAGE_DialogVisible(void);

#endif
