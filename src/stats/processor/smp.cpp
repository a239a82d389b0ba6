#include "stats/processor/processor.h"

void cpu_section(pass_state &) {}
void cpu_header() {}
