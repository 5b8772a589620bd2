// sysinfo: POSIX implementation (to come).
