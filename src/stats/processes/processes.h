// The process table, the top-processes section and the command arguments.
#pragma once
#include <cstdio>
#include <locale.h>
#include <string>
#include <vector>

#include "core/pass.h"

class metric_sink;

// One process, from /proc/<pid>/stat and /proc/<pid>/statm in the kernel's
// order; the io_ fields come from /proc/<pid>/io while the I/O mode is on.
// Its counts, times and sizes are held in 64 bits on every build (see
// kernel/counter.h); flags, addresses and signal masks keep the kernel's width.
struct procsinfo {
    int pi_pid;
    char pi_comm[64];
    char pi_state;
    int pi_ppid;
    int pi_pgrp;
    int pi_session;
    int pi_tty_nr;
    int pi_tty_pgrp;
    unsigned long pi_flags;
    unsigned long long pi_minflt;
    unsigned long long pi_cmin_flt;
    unsigned long long pi_majflt;
    unsigned long long pi_cmaj_flt;
    unsigned long long pi_utime;
    unsigned long long pi_stime;
    long long pi_cutime;
    long long pi_cstime;
    long pi_pri;
    long pi_nice;
    long junk;
    long pi_it_real_value;
    unsigned long long pi_start_time;
    unsigned long long pi_vsize;
    long long pi_rss;
    unsigned long pi_rlim_cur;
    unsigned long pi_start_code;
    unsigned long pi_end_code;
    unsigned long pi_start_stack;
    unsigned long pi_esp;
    unsigned long pi_eip;
    unsigned long pi_pending_signal;
    unsigned long pi_blocked_sig;
    unsigned long pi_sigign;
    unsigned long pi_sigcatch;
    unsigned long pi_wchan;
    unsigned long pi_nswap;
    unsigned long pi_cnswap;
    int pi_exit_signal;
    int pi_cpu;
    unsigned long long statm_size;
    unsigned long long statm_resident;
    unsigned long long statm_share;
    unsigned long long statm_trs;
    unsigned long long statm_drs;
    unsigned long long statm_lrs;
    unsigned long long statm_dt;
    unsigned long long io_read_bytes;  // bytes fetched from storage
    unsigned long long io_write_bytes; // bytes sent to storage
    int io_ok;                         // 1 when the io file was read
};

// One ranked process: its records in p and q and its figures of the interval.
struct topper {
    int index;   // position in p->procs
    int other;   // position in q->procs
    double size; // resident pages
    double io;   // storage bytes read and written per second (I/O mode only)
    int time;    // clock ticks used in the interval
    // Per second of the interval: clock ticks (with the kernel's 100 a
    // second, percent of one CPU) in all, in user and in kernel mode, and
    // minor and major page faults.
    double cpu, usr, sys;
    int minflt, majflt;
};

// A UARG line due after the TOP line of ranked entry `entry`: the command
// line of a process recorded for the first time.
struct top_args_line {
    int entry = 0;
    std::string text;
};

// This pass's figures of the top-processes section: the ranked processes are
// topper_table[0 .. ranked - 1], in the mode's order, each with its rates.
struct top_figures {
    int procs = 0;        // processes read
    int ranked = 0;       // entries of topper_table
    bool baseline = true; // nothing earlier to rank against: the panel waits
    // args[0 .. args_n - 1], in the order of their entries (a recording with
    // show_args set).
    std::vector<top_args_line> args;
    int args_n = 0;
    // False in a replay: a recording holds no library pages.
    bool lib_known = true;
};
extern top_figures top_figs;

// --- the process table ---
int getprocs(int details);
int isnumbers(const char *s);
int proc_procsinfo(int pid, int index);
const char *get_state(char n);

// What went wrong with a stat line, for the caller's message.
enum stat_fault { STAT_OK, STAT_NO_NAME, STAT_NO_END, STAT_FIELDS };
struct stat_result {
    stat_fault fault;
    int scanned; // values the failing scan took
};
// Fills pid, name and fields 3 to 39 of `pi` from the text of a stat file.
stat_result stat_parse(const char *text, procsinfo &pi);
// Fills the seven statm values; returns the number scanned (7 when whole).
int statm_parse(const char *text, procsinfo &pi);
// Finds read_bytes and write_bytes in the text of an io file; 1 when both are.
int io_parse(const char *text, unsigned long long &read, unsigned long long &write);

// Ensures room for n records in d's table (grown to 128 past n, new space
// zeroed); returns 0 when the memory could not be had.
struct data;
int procs_grow(data *d, int n);
// The files of each process are kept open between passes, as many as the
// limit on open files leaves room for. Reset closes them all; a limit >= 0
// fixes how many descriptors they may take (-1: from the limit on open files);
// held gives how many are open.
void proc_files_reset();
void proc_files_limit(int fds);
int proc_files_held();
// The per-pass reading: table grown, processes read into p, ranking table
// grown. Returns the number of processes read.
int top_read();

// --- the top-processes section ---
int cpu_compare(const void *a, const void *b);
int size_compare(const void *a, const void *b);
int cmdcheck(const char *cmd);
// Pairs each of the n processes of p with its record among the q_n records
// read into q in the previous pass; fills the ranking table, with each
// process's rates over `elapsed`, and returns how many it holds. With `io`,
// q's records carry io counters to take rates from.
int top_match(int n, int q_n, double elapsed, bool io);
void top_sort(int k);
// The section's steps: the process table (and the command lines the argument
// view asked for) into p; the ranking and rates into top_figs; the panel; the
// TOP and UARG lines.
void top_section_read(pass_state &ps);
void top_compute(pass_state &ps);
// top_compute on n processes read into p and q_n into q (0: a baseline).
void top_rank(int n, int q_n, double elapsed, bool io);
void top_panel(pass_state &ps);
void top_record(const pass_state &ps);
void top_metrics(const pass_state &ps, metric_sink &out);
void top_header();
namespace report {
struct recording;
}
// The top processes of one recorded snapshot.
const char *top_replay(const report::recording &rec, int slot, pass_state &ps);
// Start state again (tests run several starts in one process).
void top_reset();

// --- command arguments ---
struct arg_entry {
    int pid;
    char *args;
};
extern arg_entry arglist[8192];
void args_load();
// The argument view was switched on: the next reading of the section takes
// a snapshot (args_requested() is true once).
void args_request();
bool args_requested();
const char *args_lookup(int pid, const char *comm);
// A process's command line for its UARG line, when none was recorded for it
// yet: read into text (cleaned for the line) and the process remembered.
// False for pid 0, a process recorded before, or one that has ended.
bool args_fetch(int pid, std::string &text);
// The UARG line of that text, after the header line the first time.
void args_record(int pid, const char *comm, const std::string &text);
// The first half of args_load: the old snapshot released.
void args_release();
// A line with its line end and one trailing blank removed.
void args_trim(char *line);
void args_reset();
// The locale of the environment when it is a UTF-8 one (ps shows characters
// of such a locale as they are), null otherwise; taken once.
locale_t args_charset();
// The text `ps -o args=` shows for a process, from the n bytes of its cmdline
// file (changed in place) and, when those are none, the text of its stat
// file. False when neither gives a text (no stat for an empty command line).
bool args_shown(std::string &out, char *cmdline, size_t n, const char *stat, locale_t utf8);
// A process's command line as ps shows it, read below the data root, cut at
// 4095 bytes and without one trailing blank. False when the process has ended.
bool args_read(int pid, std::string &text, locale_t utf8);
