#pragma once
// The cases of the launch benchmark, the same in every version of it: case N seeds its home's
// `seed.txt` with "seed N\n", feeds "input N\n" to bench_seed_cli, and expects both on standard
// output and their size on standard error.

#include <string>
#include <vector>

namespace launch_bench {

struct Case {
  std::string name;  // case_0001, ...
  std::string seed;
  std::string input;
  std::string out;
  std::string err;
};

inline Case case_of(int number) {
  std::string digits = std::to_string(number);
  Case c;
  c.name = "case_" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
  c.seed = "seed " + digits + "\n";
  c.input = "input " + digits + "\n";
  c.out = c.seed + c.input;
  c.err = "seed_cli: " + std::to_string(c.out.size()) + " bytes\n";
  return c;
}

// Cases 1 to `count`.
inline std::vector<Case> cases(int count) {
  std::vector<Case> all;
  for (int number = 1; number <= count; ++number) all.push_back(case_of(number));
  return all;
}

}  // namespace launch_bench
