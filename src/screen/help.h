#pragma once
// The hint and the full help printed by -? and -h.
void hint();
[[noreturn]] void help();
// The full help text alone, after the hint.
void print_help_body();
