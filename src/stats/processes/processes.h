// The process table and the top-processes section.
#pragma once
#include "control/pass.h"

// Filled by the process collector when that domain is built.
struct procsinfo {};
struct topper {};

// Number of processes running now.
int getprocs(int details);
void top_section(pass_state &ps);
void top_header();
// Loads the command arguments of every process.
void args_load();
