// error: POSIX implementation (to come).
