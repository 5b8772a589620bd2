/*
 * Drives a running child through a platform session and matches its output step by step. The
 * constructor starts the child; expect() and expect_match() hand wait_for() a search over the
 * output after cursor_, and a match moves cursor_ to its end, so successive waits consume the
 * output in order. take_end() fills finished_ once the session reports the end; from then on
 * send() and unmet waits fail without asking the session, and wait() answers from the stored
 * launch. fail_wait() builds its report from this same state.
 */
#include "harness/launch/interactive.hpp"

#include "harness/core/panic.hpp"
#include "harness/core/settings.hpp"
#include "harness/core/show.hpp"
#include "harness/launch/expect.hpp"
#include "harness/launch/launch_spec.hpp"
#include "harness/launch/message.hpp"
#include "harness/launch/pattern_search.hpp"
#include "harness/text/regex.hpp"
#include "harness/text/decimal.hpp"
#include "platform/session.hpp"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// How much output a wait takes in before it looks again: a child that floods its output is read in
// large steps, so the search does not run again after every chunk.
constexpr std::size_t kReadBeforeLooking = 1024 * 1024;

// `within` from now, saturated at the clock's end (a limit of centuries never runs out); a negative
// time counts as none.
Clock::time_point deadline_after(std::chrono::nanoseconds within) {
  const auto now = Clock::now();
  if (within.count() <= 0) return now;
  // Compared before adding, because now plus a huge `within` would overflow the clock's
  // representation.
  const auto room = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::time_point::max() - now);
  if (within >= room) return Clock::time_point::max();
  return now + std::chrono::duration_cast<Clock::duration>(within);
}

}  // namespace

Interaction::Interaction(const LaunchCommand& command, std::source_location where)
    : command_(command.describe()), terminal_(terminal_of(command)) {
  platform::LaunchSpec spec = launch_spec(command);
  if (!spec.time_limit) spec.time_limit = suite_settings().launch_time_limit;
  // The effective limit is kept, not just the command's own, because the timeout messages name it.
  time_limit_ = spec.time_limit;
  // Input given with the command counts as sent, so messages and the finished launch show it.
  // sent_any_ tells empty input from none.
  if (spec.stdin_bytes) {
    sent_ = *spec.stdin_bytes;
    sent_any_ = true;
  }
  std::optional<platform::TerminalSize> size;
  if (terminal_) size = platform::TerminalSize{terminal_->columns, terminal_->rows};
  auto started = platform::Session::start(spec, size);
  if (!started) fail("spawn " + spec.program + ": " + started.error().debug(), where);
  session_ = std::move(started.value());
}

Interaction::~Interaction() = default;

Interaction::Interaction(Interaction&& other) noexcept = default;

const std::string& Interaction::received() const { return session_->output(); }

Interaction& Interaction::expect(std::string_view text, std::chrono::nanoseconds within, std::source_location where) {
  // Only the new bytes and the text's length before them can complete a match: a flood is not
  // searched again from the start after every read.
  std::size_t searched = 0;
  wait_for(
      quote_for_message(text), within,
      [text, &searched](std::string_view rest) -> std::optional<std::size_t> {
        // A match may begin in bytes already searched: with a 6-byte text and 100 bytes searched,
        // the search resumes at 94. The sizes are unsigned, so a short rest must start at 0
        // instead of wrapping around. The offset stays valid because cursor_ does not move until a
        // match ends the wait.
        const std::size_t from = searched > text.size() ? searched - text.size() : 0;
        searched = rest.size();
        const std::size_t at = rest.find(text, from);
        if (at == std::string_view::npos) return std::nullopt;
        // An empty text is found at once and leaves the cursor where it is.
        return at + text.size();
      },
      where);
  return *this;
}

Interaction& Interaction::expect_match(std::string_view pattern, std::chrono::nanoseconds within,
                                       std::source_location where) {
  RegexError error;
  std::optional<Regex> regex = Regex::compile(pattern, error);
  if (!regex) fail(regex_error_message(pattern, error), where);
  wait_for(
      "a match for " + quote_for_message(pattern), within,
      [&regex, where](std::string_view rest) -> std::optional<std::size_t> {
        // Each look searches the whole rest again: a pattern has no fixed length to bound how far
        // back a match could begin.
        std::optional<RegexMatch> match = search_or_fail(*regex, rest, where);
        if (!match) return std::nullopt;
        return match->end;
      },
      where);
  return *this;
}

// Looks first and waits afterwards, so output already received can satisfy a wait with no time
// left, or one made after the program has ended. The deadline is set once for the whole wait, so
// arriving output does not extend it.
template <class Find>
void Interaction::wait_for(std::string_view what, std::chrono::nanoseconds within, Find found,
                          std::source_location where) {
  const Clock::time_point deadline = deadline_after(within);
  for (;;) {
    // The view is made anew for each look, since reading more output may move the string's
    // storage. `found` counts from the cursor, hence the addition below.
    if (std::optional<std::size_t> end = found(std::string_view(received()).substr(cursor_))) {
      cursor_ += *end;
      return;
    }
    if (finished_) fail_wait("expected " + std::string(what) + ", but the program has ended", where);
    auto progress = session_->wait_for_output(deadline);
    if (!progress) fail(operation_failure_message(progress.error()), where);
    if (progress.value() == platform::SessionProgress::output) {
      // Take in what else is ready now before looking again.
      const std::size_t before = received().size();
      while (received().size() - before < kReadBeforeLooking) {
        // A deadline of now takes only what is ready. An error or another result just leaves this
        // loop, and the search then runs on what did arrive.
        auto more = session_->wait_for_output(Clock::now());
        if (!more || more.value() != platform::SessionProgress::output) break;
      }
      continue;
    }
    if (progress.value() == platform::SessionProgress::ended) {
      // One more search before failing, so bytes taken in by the call that reported the end still
      // count.
      if (std::optional<std::size_t> end = found(std::string_view(received()).substr(cursor_))) {
        cursor_ += *end;
        return;
      }
      // The child is usually ending too: its status says more than "running".
      auto ended = session_->wait_for_end(deadline);
      // If the end does not come by the deadline, finished_ stays empty and the message says
      // "still running".
      if (ended && ended.value()) take_end();
      fail_wait("expected " + std::string(what) + ", but the output ended first", where);
    }
    // Checked before blaming `within`: when both limits have passed, the message names the
    // launch's own.
    if (session_->timed_out()) {
      // Waits without a deadline so that the message shows how the child ended.
      auto ended = session_->wait_for_end(std::nullopt);
      if (ended && ended.value()) take_end();
      fail_wait("command timed out after " + format_seconds(*time_limit_) + " while waiting for " + std::string(what),
                where);
    }
    fail_wait("expected " + std::string(what) + " within " + format_seconds(within), where);
  }
}

// The status line depends on finished_ alone, so a caller that wants the real ending shown must
// run take_end() first.
void Interaction::fail_wait(std::string_view what, std::source_location where) {
  std::string message(what);
  message += "\n  command: " + command_;
  message += "\n  status: " + (finished_ ? describe_exit(finished_->status) : std::string("still running"));
  if (sent_any_) message += "\n  stdin: " + shown_stdin(sent_);
  // What was looked at: the output after the previous match, so a long one shows its relevant part.
  const std::string title = terminal_ ? terminal_title(*terminal_) : std::string("stdout");
  const std::string& output = received();
  // After "name? " is matched in "pipes\nname? " the cursor is 12, and only what follows byte 12
  // is quoted.
  if (cursor_ > 0) {
    message += "\n  " + title + " after byte " + decimal(cursor_) + " (the previous match's end): " +
               quote_for_message(std::string_view(output).substr(cursor_));
  } else {
    message += "\n  " + title + ": " + quote_for_message(output);
  }
  if (!terminal_) message += "\n  stderr: " + quote_for_message(session_->error_output());
  fail(message, where);
}

Interaction& Interaction::send(std::string_view bytes, std::source_location where) {
  if (finished_) fail_wait("cannot send " + quote_for_message(bytes) + ": the program has ended", where);
  if (platform::Status refused = session_->send(bytes)) {
    fail_wait("cannot send " + quote_for_message(bytes) + ": " + refused->message, where);
  }
  // Recorded only once the session has accepted the bytes, so refused input does not show up as
  // sent. An empty send still sets sent_any_.
  sent_ += bytes;
  sent_any_ = true;
  return *this;
}

Interaction& Interaction::send_line(std::string_view line, std::source_location where) {
  return send(std::string(line) + "\n", where);
}

Interaction& Interaction::close_input() {
  session_->close_input();
  return *this;
}

// Leaves finished_ empty; a later wait() collects the ending.
void Interaction::stop() { session_->stop(); }

// Callers first get an end from wait_for_end(), so the wait here has no deadline. On an error or a
// missing end finished_ stays empty.
void Interaction::take_end() {
  auto ended = session_->wait_for_end(std::nullopt);
  if (!ended || !ended.value()) return;
  const platform::ProcessOutput& raw = *ended.value();
  LaunchOutput output{ExitStatus{raw.code, raw.signal}, raw.stdout_bytes, raw.stderr_bytes, command_,
                      std::nullopt, std::nullopt, terminal_};
  if (sent_any_) output.stdin_bytes = sent_;
  if (raw.timed_out) output.timed_out_after = time_limit_;
  finished_ = std::move(output);
}

LaunchOutput Interaction::wait(std::optional<std::chrono::nanoseconds> within, std::source_location where) {
  if (!finished_) {
    std::optional<Clock::time_point> deadline;
    if (within) deadline = deadline_after(*within);
    auto ended = session_->wait_for_end(deadline);
    if (!ended) fail(operation_failure_message(ended.error()), where);
    // `within` has a value here: without a deadline the wait returns only once the child has
    // ended.
    if (!ended.value()) fail_wait("expected the program to end within " + format_seconds(*within), where);
    take_end();
  }
  // Tested on the stored launch, so a launch that timed out fails every call of wait(), not just
  // the first.
  if (finished_->timed_out_after) {
    fail(failure_message("command timed out after " + format_seconds(*finished_->timed_out_after), *finished_),
         where);
  }
  return *finished_;
}

}  // namespace harness
