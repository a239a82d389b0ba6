#pragma once
// The whole program: settings, start-up, the sampling loop and the end.
[[noreturn]] void zolt_main(int argc, char **argv);
// Ends the run at once with `status`, for a fault found while reading (7 a
// malformed disk_io line, 9 a disk-group file that cannot be opened); the
// terminal is given back first.
[[noreturn]] void zolt_stop(int status);
