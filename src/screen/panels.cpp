#include "screen/panels.h"

void verbose_section(pass_state &) {}
void help_section(pass_state &) {}
void resource_section(pass_state &) {}
