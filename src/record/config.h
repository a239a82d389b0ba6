// Capture of the system's configuration into the BBBP lines, and the
// distribution's release lines.
#pragma once

extern const char *easy[5];
extern const char *lsb_release[5];

void find_release();
void linux_bbbp();
