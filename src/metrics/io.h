// The wait between passes when an endpoint or a pusher is on: a poll on their
// descriptors up to the deadline of the next snapshot, so that serving and
// sending never move a snapshot.
#pragma once
#include "kernel/system.h"

// True when the server or the pusher is on.
bool metrics_io_on();
// At the end of a pass: queues a newly published pass for the pusher.
void metrics_io_pass_end();
// In place of sys_sleep_until: the same answers, serving meanwhile. Where
// poll does not work, the sleep chain takes over for the run.
slept metrics_io_sleep_until(sleep_deadline &d, unsigned *left, int *err);
// Serves and sends whatever is ready, without waiting.
void metrics_io_now();
// Stops the server and the pusher (tests).
void metrics_io_reset();
