#include "harness/core/stdio_capture.hpp"

#include <iostream>
#include <mutex>
#include <streambuf>
#include <string_view>

#include "harness/core/capture.hpp"

namespace harness {
namespace {

// No put area: every character or run of characters reaches xsputn or overflow at once. Keeping
// nothing in the buffer object also means the threads that share std::cout never touch its state.
class PrintStreambuf final : public std::streambuf {
 public:
  explicit PrintStreambuf(void (*print)(std::string_view)) : print_(print) {}

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (count > 0) print_(std::string_view(text, static_cast<std::size_t>(count)));
    return count;
  }

  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char byte = traits_type::to_char_type(ch);
    print_(std::string_view(&byte, 1));
    return ch;
  }

  int sync() override { return 0; }

 private:
  void (*print_)(std::string_view);
};

}  // namespace

void route_standard_streams() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Never destroyed: a thread may still print while static objects are torn down at exit.
    static auto* const out = new PrintStreambuf(&print_out);
    static auto* const err = new PrintStreambuf(&print_err);
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::clog.rdbuf(err);
  });
}

}  // namespace harness
