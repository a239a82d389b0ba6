/*
 * Hands the command line to zolt_main, which never returns here.
 */
#include "control/loop.h"

int main(int argc, char **argv) { zolt_main(argc, argv); }
