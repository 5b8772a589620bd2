// Entry of the intake suite: hands the registry to the harness, which decides the exit status.
#include "harness/run/entry.hpp"
#include "tests/pellimo.hpp"

int main() { return harness::test_main_static(suite::registry()); }
