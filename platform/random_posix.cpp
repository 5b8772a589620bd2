// random: POSIX implementation (to come).
