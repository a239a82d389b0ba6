#include "stats/processor/processor.h"

int dotline = 0;

void snap_clear() {}
void longterm_section(pass_state &) {}
