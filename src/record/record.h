// The recording file: its name, opening, snapshot tags and time lines.
#pragma once
#include <cstdio>
#include <ctime>
#include <string>

#include "core/pass.h"

// Sections write their lines to `fp`. In a recording it holds them in memory
// until record_commit() writes them to the file, so that the file only ever
// holds whole blocks (the header, a snapshot) and never a line cut in two.
extern FILE *fp;
extern const char *month[12];

// The snapshot tag of every data line: T0001... or, for rrdtool, the seconds.
const char *timestamp(int loop, time_t eon);
// The file name for the options given, at local time `tm`.
std::string recording_name(const struct tm &tm);
// Names and creates the file (exit 42 when it cannot be created or the name
// exists already), then goes into the background unless ZOLTDEBUG keeps it in
// the foreground. Returns the local time at which the file was named.
struct tm record_open();
// The time line of a snapshot: ZZZZ,T0001,14:05:03,05-MAR-2008
void record_zzzz(const pass_state &ps);
// The precise time line after it: the UTC time in microseconds and the
// monotonic interval the rates of the snapshot divide by:
// ZZZT,T0001,2008-03-05T14:05:03.000000Z,1.000000
void record_zzzt(const pass_state &ps);

// Writes the lines held since the last commit to the file. When that fails the
// file is cut back to its last whole block, the failure is said (on standard
// error, and to syslog in the background) and the program ends with status 3
// (status 1 when no memory was left to hold the lines). Nothing to do outside
// a recording.
void record_commit();
// The header is written: a background parent that waits for this returns to
// the shell now, with status 0.
void record_started();

// The parts of record_commit, for tests: recording into descriptor fd
// (`fp` becomes the holding stream), and one attempt to write what is held.
enum commit_result { COMMIT_OK, COMMIT_NO_MEMORY, COMMIT_WRITE_FAILED };
void record_attach(int fd, const char *name);
commit_result record_write_held(int *err);
