#pragma once
// The whole program: settings, start-up, the sampling loop and the end.
[[noreturn]] void zolt_main(int argc, char **argv);
