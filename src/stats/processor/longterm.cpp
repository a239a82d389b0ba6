#include "stats/processor/processor.h"

void longterm_section(pass_state &) {}
