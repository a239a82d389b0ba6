#include "metrics/latest.h"

#include <utility>

static exposition published;
static bool wanted = false;

void metrics_publish(exposition e) { published = std::move(e); }

const exposition &metrics_latest() { return published; }

void want_metrics() { wanted = true; }

bool metrics_are_wanted() { return wanted; }

void metrics_reset() {
    published = exposition{};
    wanted = false;
}
