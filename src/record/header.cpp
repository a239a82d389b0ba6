#include "record/header.h"

#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "kernel/names.h"
#include "record/record.h"
#include "stats/processor/cpu.h"
#include "stats/storage/storage.h"

static std::string cleaned(const char *raw, name_use use = name_use::field) {
    std::string s(raw);
    clean_in_place(s.data(), use);
    return s;
}

void record_aaa(int argc, char **argv, const struct tm &named) {
    const char *user = getenv("USER");
    // The caller's words, the user and the kernel's names are outside text:
    // none of them may end the line or, but for the command line, add a field.
    fprintf(fp, "AAA,progname,%s\n", cleaned(cfg.progname).c_str());
    fprintf(fp, "AAA,command,");
    for (int i = 0; i < argc; i++) fprintf(fp, "%s ", cleaned(argv[i], name_use::command).c_str());
    fprintf(fp, "\n");
    fprintf(fp, "AAA,version,%s\n", version);
    fprintf(fp, "AAA,disks_per_line,%d\n", cfg.disks_per_line);
    fprintf(fp, "AAA,max_disks,%d,set by -d option\n", cfg.diskmax);
    fprintf(fp, "AAA,disks,%d,\n", disks);
    fprintf(fp, "AAA,host,%s\n", cfg.hostname);
    fprintf(fp, "AAA,user,%s\n", cleaned(user ? user : "").c_str());
    fprintf(fp, "AAA,OS,Linux,%s,%s,%s\n", cleaned(cfg.run.uts.release).c_str(),
            cleaned(cfg.run.uts.version).c_str(), cleaned(cfg.run.uts.machine).c_str());
    fprintf(fp, "AAA,runname,%s\n", cfg.run_name);
    fprintf(fp, "AAA,time,%02d:%02d.%02d\n", named.tm_hour, named.tm_min, named.tm_sec);
    fprintf(fp, "AAA,date,%02d-%3s-%02d\n", named.tm_mday, month[named.tm_mon],
            named.tm_year + 1900);
    fprintf(fp, "AAA,interval,%d\n", cfg.seconds);
    fprintf(fp, "AAA,snapshots,%d\n", cfg.maxloops);
    fprintf(fp, "AAA,cpus,%d,%d\n", cpus, cpus);
    fprintf(fp, "AAA,proc_stat_variables,%d\n", stat8);
    fprintf(fp, "AAA,note0, Warning - use the UNIX sort command to order this file before "
                "loading into a spreadsheet\n");
    fprintf(fp, "AAA,note1, The First Column is simply to get the output sorted in the right "
                "order\n");
    fprintf(fp, "AAA,note2, The T0001-T9999 column is a snapshot number. To work out the actual "
                "time; see the ZZZ section at the end\n");
}
