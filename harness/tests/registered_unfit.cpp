// A table whose row names a line end would split: the program must refuse to run and name the row.
#include "harness/harness.hpp"

struct Line {
  const char* name;
};
const Line kLines[] = {{"one"}, {"two\nlines"}};

TEST_TABLE(lines, kLines) { (void)row; }
