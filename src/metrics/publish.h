// The end of a pass for the live figures: the texts of the samples the
// sections wrote, published for the endpoint and the pusher.
#pragma once
#include <sys/time.h>

class metric_sink;

// Publishes the samples of pass `pass`, read at wall-clock time `now`.
// With ZOLT_METRICS_DUMP=dir in the environment (a test aid) the texts of
// each pass are also written to dir/<pass>.om, .prom and .influx.
void metrics_pass_end(const metric_sink &out, int pass, const struct timeval &now);
// Asks for the live figures when the dump is on, so that a test can see
// them without an endpoint.
void metrics_dump_setup();
