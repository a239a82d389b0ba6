#include "stats/processes/processes.h"

#include <cctype>
#include <dirent.h>

#include "kernel/system.h"

// Counts the numeric entries of /proc; the details come with the process table.
int getprocs(int) {
    DIR *d = opendir(kpath("/proc").c_str());
    if (!d) return 0;
    int n = 0;
    while (struct dirent *e = readdir(d))
        if (isdigit(static_cast<unsigned char>(e->d_name[0]))) n++;
    closedir(d);
    return n;
}

void top_section(pass_state &) {}
void top_header() {}
void args_load() {}
