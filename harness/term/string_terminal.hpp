#pragma once
// StringTerminal: a Terminal that keeps everything in memory, for tests that compare report bytes.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/term/terminal.hpp"
#include "platform/error.hpp"

namespace harness {

// What a StringTerminal was asked to do. Shared, so a test can read it after the sink went to a reporter.
struct StringTerminalRecord {
  // Bytes written, with "{fg:<colour>}" where a foreground was set and "{reset}" where colours were reset.
  std::string text;
  // The bytes of each successful write, in order (one entry per write call).
  std::vector<std::string> writes;
  // Writes that came while the previous write had not been flushed yet.
  std::size_t unflushed_writes = 0;
  // Whether the last write has not been flushed yet.
  bool dirty = false;
  // Whether a foreground colour is set and not yet reset.
  bool coloured = false;
};

class StringTerminal final : public Terminal {
 public:
  // `terminal`: what is_terminal() answers; colour requests are recorded either way.
  explicit StringTerminal(bool terminal = false)
      : terminal_(terminal), record_(std::make_shared<StringTerminalRecord>()) {}

  // The record; stays valid after the terminal is gone.
  std::shared_ptr<const StringTerminalRecord> record() const { return record_; }

  // From the `n`-th write on (counting from 0), every write fails with a "No space left on device" error
  // and records nothing.
  void fail_writes_from(std::size_t n) { fail_from_ = n; }
  // Makes set_foreground fail with an invalid-data error (as a broken colour description would).
  void fail_colours() { fail_colours_ = true; }

  // The error a failing write returns.
  static platform::Error write_error() {
    return platform::Error{28, platform::ErrorKind::storage_full, "No space left on device", "write"};
  }

  platform::Status write(std::string_view bytes) override {
    if (fail_from_ && write_calls_++ >= *fail_from_) return write_error();
    if (record_->dirty) ++record_->unflushed_writes;
    record_->text.append(bytes);
    record_->writes.emplace_back(bytes);
    record_->dirty = true;
    return std::nullopt;
  }
  platform::Status flush() override {
    record_->dirty = false;
    return std::nullopt;
  }
  bool is_terminal() const override { return terminal_; }
  platform::Result<bool> set_foreground(unsigned colour) override {
    if (fail_colours_) return platform::Error{0, platform::ErrorKind::invalid_data, "bad colour capability", ""};
    record_->text += "{fg:" + std::to_string(colour) + "}";
    record_->coloured = true;
    return true;
  }
  platform::Result<bool> reset_colours() override {
    record_->text += "{reset}";
    record_->coloured = false;
    return true;
  }

 private:
  bool terminal_;
  std::shared_ptr<StringTerminalRecord> record_;
  std::optional<std::size_t> fail_from_;
  std::size_t write_calls_ = 0;
  bool fail_colours_ = false;
};

}  // namespace harness
