// A minimal CLI that answers the intake contract of `new-alarm` and nothing more, linked statically,
// so that timing the suite against it measures the suite rather than the CLI's start-up.
//
//   new-alarm ID WHEN                     body on standard input: NEW-ALARM-SCHEDULED, exit 0
//   new-alarm ID WHEN --message-file F    body in F:              NEW-ALARM-SCHEDULED, exit 0
//   new-alarm ID WHEN -- BODY             a body that looks like a translated Windows path:
//                                         MSYS-mangled NEW-ALARM-INVALID, exit 2
// Anything else, or an empty body, is NEW-ALARM-INVALID with exit 2.
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads `fd` to its end; the number of bytes, or -1.
long drain(int fd) {
  char buffer[4096];
  long total = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return total;
    if (n < 0) return -1;
    total += n;
  }
}

int answer(const char* text, int status) {
  (void)!write(2, text, std::strlen(text));
  return status;
}

bool looks_mangled(const char* body) {
  return ((body[0] >= 'A' && body[0] <= 'Z') || (body[0] >= 'a' && body[0] <= 'z')) && body[1] == ':' &&
         body[2] == '/';
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kScheduled = "NEW-ALARM-SCHEDULED\n";
  constexpr const char* kInvalid = "NEW-ALARM-INVALID\n";
  if (argc < 4 || std::strcmp(argv[1], "new-alarm") != 0) return answer(kInvalid, 2);
  if (argc == 4) return drain(0) > 0 ? answer(kScheduled, 0) : answer(kInvalid, 2);
  if (argc == 6 && std::strcmp(argv[4], "--message-file") == 0) {
    const int fd = open(argv[5], O_RDONLY | O_CLOEXEC);
    const long size = fd < 0 ? -1 : drain(fd);
    return size > 0 ? answer(kScheduled, 0) : answer(kInvalid, 2);
  }
  if (argc == 6 && std::strcmp(argv[4], "--") == 0 && looks_mangled(argv[5])) {
    return answer("MSYS-mangled NEW-ALARM-INVALID\n", 2);
  }
  return answer(kInvalid, 2);
}
