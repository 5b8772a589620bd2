// backtrace: POSIX implementation (to come).
