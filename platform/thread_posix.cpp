// thread: POSIX implementation (to come).
