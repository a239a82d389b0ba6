#include "screen/panels.h"

#include "core/settings.h"
#include "kernel/proc_cache.h"
#include "record/config.h"
#include "screen/screen.h"
#include "stats/processor/cpu.h"

void verbose_panel(pass_state &ps) {
    section_title(padverb, "Verbose Mode");
    mvwprintw(padverb, 1, 0, " Code    Resource            Stats   Now\tWarn\tDanger ");
    // The checks are placed over rows 1 to 6 at the end of the pass.
    ps.x += 6;
}

void help_panel(pass_state &ps) {
    WINDOW *pad = padhelp;
    section_title(pad, "HELP");
    mvwprintw(pad, 1, 5, "key  --- statistics which toggle on/off ---");
    mvwprintw(pad, 2, 5, "h = This help information");
    mvwprintw(pad, 3, 5, "r = Brontel CPU/cache/OS/kernel/hostname details + LPAR");
    mvwprintw(pad, 4, 5, "t = Top Process Stats 1=basic 3=CPU");
    mvwprintw(pad, 5, 5, "    u = shows command arguments (hit twice to refresh)");
    mvwprintw(pad, 6, 5, "c = CPU by processor             l = longer term CPU averages");
    mvwprintw(pad, 7, 5, "m = Memory and Swap  stats       j = JFS Usage Stats");
    mvwprintw(pad, 8, 5, "n = Network stats                N = NFS");
    mvwprintw(pad, 9, 5, "d = Disk I/O Graphs D=Stats      o = Disks %%Busy Map");
    mvwprintw(pad, 10, 5, "k = Kernel stats & loadavg       V = Virtual Memory");
    mvwprintw(pad, 11, 5, "g = User Defined Disk Groups [start zolt with -g <filename>]");
    mvwprintw(pad, 12, 5, "v = Verbose Simple Checks - OK/Warnings/Danger");
    mvwprintw(pad, 13, 5, "b = black & white mode           P = Pressure  G = Control groups");
    mvwprintw(pad, 14, 5, "--- controls ---");
    mvwprintw(pad, 15, 5, "+ and - = double or half the screen refresh time");
    mvwprintw(pad, 16, 5, "q = quit                     space = refresh screen now");
    mvwprintw(pad, 17, 5, ". = Minimum Mode =display only busy disks and processes");
    mvwprintw(pad, 18, 5, "0 = reset peak counts to zero (peak = \">\")");
    mvwprintw(pad, 19, 5, "zolt - written and kept up by its developers; feedback welcome");
    place_panel(pad, 20, ps);
}

static void kernel_rows(WINDOW *pad) {
    const proc_file &v = proc[P_VERSION];
    mvwprintw(pad, 1, 4, "Linux: %s", v.at(0));
    mvwprintw(pad, 2, 4, "Build: %s", v.at(1));
    mvwprintw(pad, 3, 4, "Release  : %s", cfg.run.uts.release);
    mvwprintw(pad, 4, 4, "Version  : %s", cfg.run.uts.version);
}

static void cpuinfo_rows(WINDOW *pad) {
    const proc_file &c = proc[P_CPUINFO];
    mvwprintw(pad, 5, 4, "cpuinfo: %s", c.at(1));
    mvwprintw(pad, 6, 4, "cpuinfo: %s", c.at(2));
    mvwprintw(pad, 7, 4, "cpuinfo: %s", c.at(3));
    // Indexes start at 0, so lines - 1 is the last line: 26 for a file of 27 lines.
    mvwprintw(pad, 8, 4, "cpuinfo: %s", c.at(c.lines - 1));
    mvwprintw(pad, 9, 4, "# of CPUs: %d", cpus);
}

static void release_rows(WINDOW *pad) {
    mvwprintw(pad, 10, 4, "Machine  : %s", cfg.run.uts.machine);
    mvwprintw(pad, 11, 4, "Nodename : %s", cfg.run.uts.nodename);
    mvwprintw(pad, 12, 4, "/etc/*ease[1]: %s", easy[0]);
    mvwprintw(pad, 13, 4, "/etc/*ease[2]: %s", easy[1]);
    mvwprintw(pad, 14, 4, "/etc/*ease[3]: %s", easy[2]);
    mvwprintw(pad, 15, 4, "/etc/*ease[4]: %s", easy[3]);
    mvwprintw(pad, 16, 4, "lsb_release: %s", lsb_release[0]);
    mvwprintw(pad, 17, 4, "lsb_release: %s", lsb_release[1]);
    mvwprintw(pad, 18, 4, "lsb_release: %s", lsb_release[2]);
    mvwprintw(pad, 19, 4, "lsb_release: %s", lsb_release[3]);
}

void resource_read(pass_state &) {
    proc_read(P_CPUINFO);
    proc_read(P_VERSION);
}

void resource_panel(pass_state &ps) {
    section_title(padcpu, "Linux and Processor Details");
    kernel_rows(padcpu);
    cpuinfo_rows(padcpu);
    release_rows(padcpu);
    place_panel(padcpu, 20, ps);
}
