// Catch2's own main for the trivial-case programs.
#define CATCH_CONFIG_MAIN
#include <catch2/catch.hpp>
