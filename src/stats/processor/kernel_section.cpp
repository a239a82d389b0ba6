#include "stats/processor/processor.h"

void kernel_section(pass_state &) {}
void proc_header() {}
