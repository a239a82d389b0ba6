// Logical partition configuration and counters from /proc/ppc64/lparcfg, a
// file of key=value lines that only PowerPC partitions have.
#pragma once
#include <cstdio>
#include <string_view>

struct lparcfg_info {
    char version_string[16];
    int version; // not filled
    char serial_number[16];
    char system_type[16];
    int partition_id;
    int BoundThrds;
    int CapInc;
    long long DisWheRotPer;
    int MinEntCap;
    int MinEntCapPerVP;
    int MinMem;
    int DesMem;
    int MinProcs;
    int partition_max_entitled_capacity;
    int system_potential_processors;
    int partition_entitled_capacity;
    int system_active_processors;
    int pool_capacity;
    int unallocated_capacity_weight;
    int capacity_weight;
    int capped;
    int unallocated_capacity;
    long long pool_idle_time;
    long long pool_idle_saved; // pool_idle_time of the previous read
    long long pool_idle_diff;
    int pool_num_procs;
    long long purr;
    long long purr_saved; // purr of the previous read
    long long purr_diff;
    long long timebase; // time base ticks per second, from /proc/cpuinfo
    int partition_active_processors;
    int partition_potential_processors;
    int shared_processor_mode;
};

extern lparcfg_info lparcfg;
class kernel_file;
// /proc/ppc64/lparcfg, opened afresh at every reading.
extern kernel_file lparcfg_file;

// Lines of the partition configuration file, filled by its collector. The
// table holds lpar_rows lines of 80 bytes and grows for a longer file, so no
// key further down is lost.
extern char (*lpar_buffer)[80];
extern int lpar_rows;
extern int lpar_count;
// Doubles lpar_rows, keeping the lines held.
void lpar_buffer_grow();
// The first held line that begins with s, or "".
const char *locate(const char *s);

// Reads /proc/ppc64/lparcfg into lpar_buffer and lparcfg; 0 when it cannot
// be read.
int proc_lparcfg();
// What the last proc_lparcfg() of the section returned.
extern int lpar_read_ok;
// The text of the partition file into lpar_buffer, 78 characters a piece.
void lpar_read_lines(std::string_view text);
// Every field but timebase and version from the lines in lpar_buffer.
void lparcfg_parse(lparcfg_info *l);
// The first held line whose key is exactly `key`, or "".
const char *lpar_key_line(const char *key);
// The number after "=" on the line of `key`: -999 no such line, -2 no "=",
// -1 no number.
long long read_longlong(const char *key);
// The time base from the lines of /proc/cpuinfo; 0 without a timebase line.
long long find_timebase(const char *const *line, int lines);
// Processors' worth of time that a counter of time base ticks grew by per
// second; 0 when there is no earlier reading or no time base.
double lpar_rate(long long diff, long long saved, long long timebase, double elapsed);
