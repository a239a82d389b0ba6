// The statuses zolt ends with, each for one reason. The shell sees a status
// modulo 256: status_chdir_failed, 993, reaches it as 225 ($? is 225).
#pragma once

enum zolt_status : int {
    status_ok = 0,             // every normal end: -?, -h, -V, quit keys, SIGINT, the last snapshot
    status_no_memory = 1,      // out of memory
    status_exec_failed = 1,    // a child command could not be started (the child's own status)
    status_usage = 2,          // a bad option or option value
    status_not_recorded = 3,   // the recording could not be written (disk full, EPIPE, EIO...)
    status_no_sleep = 4,       // no way of sleeping between snapshots works
    status_no_endpoint = 5,    // --listen cannot listen (address in use, no right...)
    status_no_replay = 6,      // the recording to replay cannot be read or holds no whole snapshot
    status_bad_disk_io = 7,    // a malformed disk_io line in /proc/stat
    status_no_dgroup = 9,      // the disk-group file cannot be opened
    status_no_file = 42,       // the recording file cannot be opened or created
    status_chdir_failed = 993, // -m cannot change directory; 225 as the shell sees it
};
