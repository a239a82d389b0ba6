#pragma once
#include "control/pass.h"

// The first three sections of a pass: verbose heading, help, resources.
void verbose_section(pass_state &ps);
void help_section(pass_state &ps);
void resource_section(pass_state &ps);
