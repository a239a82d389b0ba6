// The recording file: its name, opening, snapshot tags and time lines.
#pragma once
#include <cstdio>
#include <ctime>
#include <string>

#include "control/pass.h"

extern FILE *fp;
extern const char *month[12];

// The snapshot tag of every data line: T0001... or, for rrdtool, the seconds.
const char *timestamp(int loop, time_t eon);
// The file name for the options given, at local time `tm`.
std::string recording_name(const struct tm &tm);
// Names and opens the file (exit 42 on failure), then goes into the
// background unless ZOLTDEBUG keeps it in the foreground. Returns the local
// time at which the file was named.
struct tm record_open();
// The time line of a snapshot: ZZZZ,T0001,14:05:03,05-MAR-2008
void record_zzzz(const pass_state &ps);
// The precise time line after it: the UTC time in microseconds and the
// monotonic interval the rates of the snapshot divide by:
// ZZZT,T0001,2008-03-05T14:05:03.000000Z,1.000000
void record_zzzt(const pass_state &ps);
