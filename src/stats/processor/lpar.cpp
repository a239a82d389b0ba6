#include "stats/processor/processor.h"

void lpar_section(pass_state &) {}
void lpar_header() {}
void lpar_before_first_pass() {}
