// Signals and child commands. The handler only records what arrived; the
// loop carries out the work at its safe points.
#pragma once
#include <csignal>
#include <ctime>

enum { CHLD_START, CHLD_SNAP, CHLD_END };
extern volatile sig_atomic_t zolt_children[3];
extern volatile sig_atomic_t sigint_pending;
extern volatile sig_atomic_t sigwinch_pending;
// SIGUSR1 or SIGUSR2 came: the pass in progress is the last.
extern volatile sig_atomic_t stop_pending;

void interrupt(int signum);
void signals_install();
// Pending work of a signal: the exit for SIGINT, the screen for SIGWINCH.
// True when the screen was started again and must be redrawn.
bool signal_work();
void child_start(int when, const char *cmd, int timestamp_type, int loop, time_t the_time);
// The argument handed to a child command: T0001 or 14:05:03,05,03,2008.
void child_argument(char *buf, int size, int timestamp_type, int loop, time_t the_time);
