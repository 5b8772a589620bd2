#pragma once
// Sink: where a report's bytes go. It only writes; colours are the concern of a Terminal (terminal.hpp).

#include <string_view>

#include "platform/error.hpp"

namespace harness {

class Sink {
 public:
  virtual ~Sink() = default;
  // Writes all of `bytes`; the write's error otherwise.
  virtual platform::Status write(std::string_view bytes) = 0;
  // Passes on whatever the sink still holds back; the write's error otherwise.
  virtual platform::Status flush() = 0;
  // The last write is done: the sink completes what it holds (a file written whole appears now).
  virtual platform::Status close() { return flush(); }
};

}  // namespace harness
