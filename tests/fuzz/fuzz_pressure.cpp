// /proc/pressure/<resource>: the text as a reading of the file holds it, ended
// by a 0. A line taken is one whose averages are numbers of 0 or more.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stats/pressure/pressure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char> text(size + 1);
    if (size) memcpy(text.data(), data, size);
    text[size] = 0;
    psi_file f = parse_pressure(text.data());
    for (const psi_line &l : f.line)
        if (l.present && !(std::isfinite(l.avg10) && l.avg10 >= 0 && std::isfinite(l.avg60) &&
                           l.avg60 >= 0 && std::isfinite(l.avg300) && l.avg300 >= 0))
            abort();
    return 0;
}
