#include "screen/keys.h"

#include "control/settings.h"

int checkinput() {
    if (!cursed) return 0;
    return 0;
}
