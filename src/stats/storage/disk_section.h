// Pieces of the disk sections that tests draw and write one by one.
#pragma once
#include "screen/screen.h"
#include "stats/storage/storage.h"

// The busy map's character for a busy percentage.
char map_char(double busy);
// The number of a device on the map: the integer after the name's first five
// characters (hdisk70 is 70), 0 when there is none.
int disk_number(const char *name);
void disk_map(pass_state &ps);
// One bar of the graph; the peak is capped at 100 when drawn.
void graph_row(WINDOW *pad, int row, const char *name, const disk_rates &r,
               unsigned long long dk_time, double peak);
// The top-disk line of the verbose checks.
void verbose_disk(double top_busy, const char *top_name);
void disk_section_reset();
