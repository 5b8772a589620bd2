// env: POSIX implementation (to come).
