/*
 * Gives these processor section and header functions empty bodies, so calling them does nothing.
 */
#include "stats/processor/processor.h"

void longterm_section(pass_state &) {}
void cpu_section(pass_state &) {}
void lpar_section(pass_state &) {}
void kernel_section(pass_state &) {}
void cpu_header() {}
void proc_header() {}
void lpar_header() {}
void lpar_before_first_pass() {}
