// process: POSIX implementation (to come).
