#pragma once
#include "core/pass.h"

// The first three sections of a pass, drawn on the screen only: the verbose
// heading and the help have a panel and nothing else; the resources read
// /proc/cpuinfo and /proc/version, and draw them with the machine's identity.
void verbose_panel(pass_state &ps);
void help_panel(pass_state &ps);
void resource_read(pass_state &ps);
void resource_panel(pass_state &ps);
