// The `main` of the harness_main library: a program that links it runs the cases its files register.
#include "harness/run/registered_main.hpp"

int main() { return harness::test_main_registered(); }
