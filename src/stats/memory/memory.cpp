#include "stats/memory/memory.h"

// The memory sections have no collectors yet: they show and record nothing.
void memory_section(pass_state &) {}
void large_section(pass_state &) {}
void vm_section(pass_state &) {}
void mem_header() {}
double huge_peak = 0;
