// file: POSIX implementation (to come).
