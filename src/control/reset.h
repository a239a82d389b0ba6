#pragma once
// Puts the whole program back to its start state: every setting, both
// snapshots and every section's own state (files held, headers written,
// baselines, peaks). The tests run many starts in one process and call this
// one reset instead of a reset per room.
void zolt_reset();
