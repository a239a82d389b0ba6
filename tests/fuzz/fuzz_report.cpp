// zolt-report's reader: the input as a whole recording, then the charts and
// both exports made of what was read, the exports written to nowhere (the
// page itself is the charting library and these charts as text).
#include <cstdio>
#include <string_view>

#include "report/export.h"
#include "report/html.h"
#include "report/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FILE *null = std::fopen("/dev/null", "we");
    report::recording rec =
        report::parse_recording(std::string_view(reinterpret_cast<const char *>(data), size));
    report::report_data d = report::build_report(rec);
    report::export_model m = report::build_export(rec);
    report::write_openmetrics(m, null);
    report::write_influx(m, null);
    return 0;
}
