// self: POSIX implementation (to come).
