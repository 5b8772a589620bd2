#include "harness/core/stdio_capture.hpp"

#include <algorithm>
#include <cstdio>
#include <ios>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "harness/core/capture.hpp"

// The standard streams as <iostream> declares them. With GNU's library, every unit that includes
// <iostream> constructs the streams, and the classic locale with its many facets, during static
// initialisation, whether or not the program ever prints through them; declared here instead, they
// are constructed only when some unit of the program includes <iostream> or a test calls
// route_standard_streams() (std::ios_base::Init below), and a program that never prints through them
// never pays for them. Elsewhere the header is included as usual.
#if defined(__GLIBCXX__)
namespace std {
extern ostream cout;
extern ostream cerr;
extern ostream clog;
}  // namespace std
#else
#include <iostream>
#endif

namespace harness {
namespace {

#if defined(__GLIBCXX__)
constexpr bool kStreamsOnDemand = true;
#else
constexpr bool kStreamsOnDemand = false;
#endif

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

// Whether the standard streams exist already: some unit of the program included <iostream>, or
// something else had the library construct them. GNU's library constructs std::cout in place, in
// static storage that holds zeros until then.
bool standard_streams_exist() {
  if (!kStreamsOnDemand) return true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(std::addressof(std::cout));
  return std::any_of(bytes, bytes + sizeof(std::ostream), [](unsigned char byte) { return byte != 0; });
}

}  // namespace

void route_standard_streams() {
  static const bool routed = [] {
    // Constructs the standard streams when nothing did yet; like the object <iostream> places in each
    // unit, it flushes them when it is destroyed at exit.
    static const std::ios_base::Init streams;
    // Never destroyed: a thread may still print while static objects are torn down at exit.
    static auto* const out = new PrintStreambuf(&print_out);
    static auto* const err = new PrintStreambuf(&print_err);
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::clog.rdbuf(err);
    return true;
  }();
  (void)routed;
}

void route_standard_streams_in_use() {
  // Only the run loop's thread calls this, so a plain flag spares the scan once they are routed.
  static bool routed = false;
  if (routed || !standard_streams_exist()) return;
  route_standard_streams();
  routed = true;
}

void prepare_standard_streams() {
  if (standard_streams_exist()) {
    route_standard_streams();
    return;
  }
  // Nothing can have been written into streams that do not exist; what the C streams hold goes out
  // now, as flushing the streams synchronised with them would have sent it, ahead of the report.
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace harness
