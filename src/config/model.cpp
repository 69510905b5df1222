#include "config/model.h"

struct Model Model;

// Model files are read and written once the model file module lands; until then the cleared
// model is the one flown and nothing needs saving.
u8 CONFIG_ReadModel(int model_num) {
    (void)model_num;
    return 1;
}

u8 CONFIG_GetCurrentModel(void) {
    return 1;
}

u8 CONFIG_SaveModelIfNeeded(void) {
    return 0;
}
