// Capture of the system's configuration into the BBBP lines, and the
// distribution's release lines.
#pragma once

// Up to four lines of the release files and of the distribution description;
// entry 0 is "not found" and the others are empty until a line fills them.
extern const char *easy[5];
extern const char *lsb_release[5];

void find_release();
// Runs `cmd` through the shell and copies its output into BBBP lines labelled
// `name`; `err` is the text written when the command cannot be started.
void linux_bbbp(const char *name, const char *cmd, const char *err);
// The seventeen captures of a recording, in their order.
void config_capture();
// Numbers the next BBBP line 000 again (tests run several recordings).
void linux_bbbp_reset();
