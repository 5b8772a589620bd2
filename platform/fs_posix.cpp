// fs: POSIX implementation (to come).
