// The processor sections: long-term CPU, CPU utilisation, partition, kernel.
#pragma once
#include "control/pass.h"

void longterm_section(pass_state &ps);
void cpu_section(pass_state &ps);
void lpar_section(pass_state &ps);
void kernel_section(pass_state &ps);
// The kernel panel and the PROC line from the counters already in p and q.
void kernel_panel(pass_state &ps);
void kernel_record(pass_state &ps);
// Fixed header lines of the recording file.
void cpu_header();   // one line per CPU, then CPU_ALL
void proc_header();  // PROC
void lpar_header();  // LPAR
// The partition time base is read again on first use.
void lpar_before_first_pass();

// Long-term CPU chart: the one-time guide line (keys 6 to 9) and the ring of
// samples that key 0 clears.
extern int dotline;
void snap_clear();
