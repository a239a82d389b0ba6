#pragma once
// The hint and the full help printed by -? and -h.
void hint();
// The hint and the full help on standard output; the caller ends the program.
void help();
// The full help text alone, after the hint.
void print_help_body();
