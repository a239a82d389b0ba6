#include "record/config.h"

const char *easy[5] = {"not found", "", "", "", ""};
const char *lsb_release[5] = {"not found", "", "", "", ""};

void find_release() {}
void linux_bbbp() {}
