#include "record/header.h"

void record_aaa(int, char **) {}
