// stdio: POSIX implementation (to come).
