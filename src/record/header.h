#pragma once
#include <ctime>

// The AAA lines that describe the run; `named` is the local time at which
// the recording file was named.
void record_aaa(int argc, char **argv, const struct tm &named);
