// The figures of the last whole pass, in the forms the endpoint serves and
// the pusher sends. The sampling loop publishes them at the end of a pass;
// the server and the pusher only read what was published, so nothing they do
// ever sees a pass half filled.
#pragma once
#include <string>

struct exposition {
    int pass = 0;            // the pass the texts are of; 0 before the first
    double time = 0;         // wall-clock seconds since the epoch of its reading
    std::string openmetrics; // application/openmetrics-text; version=1.0.0, ending in # EOF
    std::string prometheus;  // text/plain; version=0.0.4
    std::string influx;      // InfluxDB line protocol, one line per point
};

// Replaces the published figures by those of pass `e.pass`.
void metrics_publish(exposition e);
// The figures published last (pass 0 and empty texts before the first).
const exposition &metrics_latest();
// Asks for the figures of every pass (an endpoint or a pusher is on); the
// passes write them only when asked.
void want_metrics();
bool metrics_are_wanted();
// Forgets what was published (tests run several starts in one process).
void metrics_reset();
