// Values of one pass of the sampling loop, handed to every section.
#pragma once
#include <ctime>

struct pass_state {
    double elapsed = 0; // seconds between the previous snapshot and this one
    struct tm tim = {}; // local time of `timer`
    int x = 0;          // running screen row
    int smp_first_time = 1;
    int lpar_first_time = 1;
    int vm_first_time = 1;
    int nfs_first_time = 1;
    int proc_first_time = 1;
};
