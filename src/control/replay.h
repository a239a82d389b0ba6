#pragma once
// Shows the recording at `path` on the interactive screen, snapshot by
// snapshot, until a quit key. A file that cannot be read or holds no whole
// snapshot ends the program with a message and status_no_replay.
[[noreturn]] void replay_main(const char *path);
