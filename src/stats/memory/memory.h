// Memory, large pages and virtual memory.
#pragma once
#include "control/pass.h"

// Filled by the memory collectors when that domain is built.
struct mem_stat {};
struct vm_stat {};

void memory_section(pass_state &ps);
void large_section(pass_state &ps);
void vm_section(pass_state &ps);
void mem_header();
// Peak of the large-page use (key 0 resets it).
extern double huge_peak;
