#pragma once
// The AAA lines that describe the run.
void record_aaa(int argc, char **argv);
