// The charting library, the styles and the chart code that every report
// inlines, embedded into the program when it is built.
#pragma once

#include <cstddef>

namespace report {

extern const char uplot_js[];
extern const size_t uplot_js_size;
extern const char uplot_css[];
extern const size_t uplot_css_size;
extern const char report_js[];
extern const size_t report_js_size;
extern const char report_css[];
extern const size_t report_css_size;

} // namespace report
