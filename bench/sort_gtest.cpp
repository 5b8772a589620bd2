// The sort example suite (examples/sort/suite.cpp) written with GoogleTest alone, as a careful
// GoogleTest user would write it, for a side-by-side comparison (bench/run.py): the temporary homes,
// the sealed launch of `sort` with its input fed and both outputs read, and the comparison with the
// example's snapshot file (SORT_SNAPSHOT_DIR) are this file's own code.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A temporary directory of the test's own, removed with everything in it when the object goes.
class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sort-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = pattern;
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  ~TempHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& path() const { return path_; }
  std::string file(const std::string& relative) const { return path_ + "/" + relative; }

  void write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path target = file(relative);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + target.string());
  }

  std::string read(const std::string& relative) const {
    std::ifstream in(file(relative), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file(relative));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

 private:
  std::string path_;
};

struct Result {
  int exit_code = -1;  // -1: ended by a signal
  std::string out;
  std::string err;
};

// Runs `program`, found on PATH, with `args` in `home`, with an environment of PATH, LC_ALL=C and
// HOME only (so that the order and the messages are the same on every machine), `input` on its
// standard input; returns how it ended and what it wrote. Throws when it cannot be started.
Result run_sealed(const TempHome& home, const std::string& program, const std::vector<std::string>& args,
                  const std::string& input = "") {
  std::vector<std::string> env_texts{"LC_ALL=C", "HOME=" + home.path()};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "PATH=", 5) == 0) env_texts.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argv_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, home.path().c_str());
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }

  // Feed the input and read both outputs at once, so that a child blocked on a full pipe never waits
  // for us while we wait for it.
  Result result;
  std::size_t written = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  } else {
    fcntl(in[1], F_SETFL, O_NONBLOCK);
  }
  pollfd fds[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[3] = {nullptr, &result.out, &result.err};
  char buffer[4096];
  while (fds[0].fd >= 0 || fds[1].fd >= 0 || fds[2].fd >= 0) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
    if (fds[0].fd >= 0 && fds[0].revents != 0) {
      const ssize_t n = write(fds[0].fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (written == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close(fds[0].fd);
        fds[0].fd = -1;
      }
    }
    for (int i = 1; i < 3; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// True when `pattern` matches at some line of `text`, ^ and $ matching at each line's ends.
bool matches_a_line(const std::string& text, const std::string& pattern) {
  return std::regex_search(text, std::regex(pattern, std::regex::ECMAScript | std::regex::multiline));
}

// The example's snapshot `name`, with CR LF read as LF.
std::string snapshot(const std::string& name) {
  const std::string path = std::string(SORT_SNAPSHOT_DIR) + "/" + name + ".snap";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("no snapshot " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::regex_replace(bytes.str(), std::regex("\r\n"), "\n");
}

// `text` with every occurrence of the home's path written [HOME], as the snapshots hold it.
std::string redact_home(std::string text, const TempHome& home) {
  for (std::size_t at = text.find(home.path()); at != std::string::npos; at = text.find(home.path(), at)) {
    text.replace(at, home.path().size(), "[HOME]");
  }
  return text;
}

// Some cases rely on GNU sort's options and messages.
bool is_gnu_sort(const TempHome& home) {
  return run_sealed(home, "sort", {"--version"}).out.find("GNU coreutils") != std::string::npos;
}

struct Order {
  const char* name;
  const char* flag;  // empty: none
  const char* input;
  const char* expected;
};

class SortOrders : public testing::TestWithParam<Order> {};

TEST_P(SortOrders, sorts_its_input) {
  const Order& order = GetParam();
  const TempHome home;
  std::vector<std::string> args;
  if (*order.flag != '\0') args.emplace_back(order.flag);
  const Result result = run_sealed(home, "sort", args, order.input);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, order.expected);
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(, SortOrders,
                         testing::Values(Order{"bytes", "", "b\nB\na\n", "B\na\nb\n"},
                                         Order{"numeric", "-n", "10\n9\n100\n", "9\n10\n100\n"},
                                         Order{"reverse", "-r", "a\nc\nb\n", "c\nb\na\n"},
                                         Order{"unique", "-u", "b\na\nb\n", "a\nb\n"}),
                         [](const testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

TEST(Sort, sorts_a_file_of_the_home_into_another) {
  const TempHome home;
  home.write("data/names.txt", "carol\nalice\nbob\n");
  // Relative paths: the child runs in the home.
  const Result result = run_sealed(home, "sort", {"-o", "data/sorted.txt", "data/names.txt"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(home.read("data/sorted.txt"), "alice\nbob\ncarol\n");
}

TEST(Sort, a_missing_file_is_an_error) {
  const TempHome home;
  const Result result = run_sealed(home, "sort", {"no-such-file"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_TRUE(matches_a_line(result.err, "^sort: .*no-such-file.*: No such file or directory$")) << result.err;
  EXPECT_EQ(result.out, "");
}

// GNU sort's message names the file by the path it was given; the snapshot holds it as [HOME].
TEST(Sort, a_disorder_is_reported_where_it_is) {
  const TempHome home;
  if (!is_gnu_sort(home)) GTEST_SKIP() << "needs GNU sort";
  home.write("list.txt", "a\nc\nb\n");
  const Result result = run_sealed(home, "sort", {"-c", home.file("list.txt")});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(redact_home(result.err, home), snapshot("disorder_report"));
}

TEST(Sort, version_sort_orders_release_numbers) {
  const TempHome home;
  if (!is_gnu_sort(home)) GTEST_SKIP() << "needs GNU sort";
  const Result result = run_sealed(home, "sort", {"-V"}, "v1.10\nv1.9\nv1.2\n");
  EXPECT_EQ(result.out, "v1.2\nv1.9\nv1.10\n");
}

// The suite's own environment holds SORT_EXAMPLE_LEAK; a sealed launch keeps it out.
TEST(Sort, a_sealed_launch_inherits_only_what_it_keeps) {
  const TempHome home;
  const Result result = run_sealed(home, "env", {});
  EXPECT_EQ(result.out.find("SORT_EXAMPLE_LEAK"), std::string::npos) << result.out;
  EXPECT_TRUE(matches_a_line(result.out, "^PATH=")) << result.out;
  EXPECT_TRUE(matches_a_line(result.out, "^LC_ALL=C$")) << result.out;
}

// Wrong on purpose, to show the message a failed check prints: sort -n puts 9 before 10.
TEST(Sort, a_wrong_expectation_shows_a_diff) {
  const TempHome home;
  static Result result;  // EXPECT_NONFATAL_FAILURE's statement cannot see local variables
  result = run_sealed(home, "sort", {"-n"}, "10\n9\n");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(result.out, "10\n9\n"), "Which is: \"9\\n10\\n\"");
}

}  // namespace
