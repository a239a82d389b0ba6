#include "metrics/latest.h"

#include <utility>

static exposition published;

void metrics_publish(exposition e) { published = std::move(e); }

const exposition &metrics_latest() { return published; }

void metrics_reset() { published = exposition{}; }
