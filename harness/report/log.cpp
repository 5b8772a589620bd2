#include "harness/report/log.hpp"
