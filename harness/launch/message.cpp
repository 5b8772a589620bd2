/*
 * Builds the text a failed launch check reports, and the SHA-256 that identifies long standard
 * input within it. Control enters at failure_message, which appends to one string in a fixed
 * order: claim, command, status, stdin, details, outputs. The status wording comes from
 * describe_exit. The stdin line comes from shown_stdin, which calls sha256_hex only when the input
 * is longer than kShownBytes. The functions share no mutable state; the hash state is a local
 * array that sha256_hex passes to compress block by block.
 */
#include "harness/launch/message.hpp"

#include <array>
#include <charconv>
#include <cstdint>

#include "harness/core/show.hpp"
#include "platform/process.hpp"
#include "harness/text/decimal.hpp"

namespace harness {
namespace {

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` must stay within 1 to 31, because a shift by 32 is undefined; the callers here pass 2 to 25.
std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Reads exactly 64 bytes at `block` and folds them into `state` in place, so blocks must arrive in
// message order.
void compress(std::array<std::uint32_t, 8>& state, const unsigned char* block) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // Each byte is widened before its shift: as a promoted int, a byte of 0x80 or more shifted by
    // 24 would not fit.
    w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
           std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::array<std::uint32_t, 8> v = state;
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
    const std::uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
    const std::uint32_t t1 = v[7] + s1 + ch + kRound[i] + w[i];
    const std::uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
    const std::uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
    // The whole right side is computed from the old `v` before the assignment, so the words move
    // down one place without temporaries.
    v = {t1 + s0 + maj, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
  }
  for (int i = 0; i < 8; ++i) state[i] += v[i];
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  std::array<std::uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // Bytes covered by full blocks: for 150 bytes `whole` is 128, leaving a `rest` of 22.
  std::size_t whole = bytes.size() / 64 * 64;
  for (std::size_t at = 0; at < whole; at += 64) compress(state, data + at);
  // The rest, the 0x80 marker, zeros, and the length in bits as a big-endian 64-bit number.
  unsigned char tail[128] = {};
  const std::size_t rest = bytes.size() - whole;
  for (std::size_t k = 0; k < rest; ++k) tail[k] = data[whole + k];
  tail[rest] = 0x80;
  // The marker and the 8 length bytes must fit after the rest. With 55 bytes left the marker lands
  // at index 55 and the length fills 56 to 63; with 56 left they would overlap, so a second block
  // is used.
  const std::size_t tail_size = rest < 56 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  // Fills backwards from the lowest byte: a 3-byte input has 24 bits, so 24 goes into tail[63] and
  // the seven bytes before it are zero.
  for (int k = 0; k < 8; ++k) tail[tail_size - 1 - k] = static_cast<unsigned char>(bits >> (8 * k));
  for (std::size_t at = 0; at < tail_size; at += 64) compress(state, tail + at);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::uint32_t word : state) {
    // Starting at the top four bits keeps leading zeros, so each word gives 8 digits and the
    // result is always 64 long.
    for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(word >> shift) & 0xF];
  }
  return hex;
}

std::string describe_exit(const ExitStatus& status) {
  // A signal takes precedence: when one is set, `code` is not reported.
  if (!status.signal) {
    std::string text = "exit code " + decimal(status.code);
    // A Windows program ended by an exception exits with its NTSTATUS, which is read in hexadecimal.
    if (status.code >= 0x80000000u) {
      char hex[16];
      const auto end = std::to_chars(hex, hex + sizeof hex, status.code, 16).ptr;
      // to_chars writes no terminating null, so the string is bounded by the returned end.
      std::string digits(hex, end);
      for (char& c : digits) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
      text += " (0x" + digits + ")";
    }
    return text;
  }
  std::string text = "killed by signal " + decimal(*status.signal);
  const std::string name = platform::signal_name(*status.signal);
  if (!name.empty()) text += " (" + name + ")";
  return text;
}

// The reference points into `output` and is valid only as long as that object is.
const std::string& stream_bytes(const LaunchOutput& output, Stream stream) {
  return stream == Stream::stdout_ ? output.stdout_bytes : output.stderr_bytes;
}

std::string_view stream_title(Stream stream) {
  return stream == Stream::stdout_ ? "standard output" : "standard error";
}

std::string terminal_title(const TerminalSize& size) {
  return "terminal " + decimal(size.columns) + "x" + decimal(size.rows);
}

std::string shown_stdin(std::string_view bytes) {
  std::string shown = quote_for_message(bytes);
  if (bytes.size() > kShownBytes) {
    // The hash covers all of `bytes`, including the part the quote leaves out.
    shown += " [" + decimal(bytes.size()) + " bytes, sha256 " + sha256_hex(bytes).substr(0, 16) + "]";
  }
  return shown;
}

std::string failure_message(std::string_view what, const LaunchOutput& output, std::string_view details,
                            ShownStreams shown) {
  std::string message(what);
  message += "\n  command: " + output.command;
  message += "\n  status: " + describe_exit(output.status);
  // Tests whether stdin was given, not whether it has content: an empty input still gets its line.
  if (output.stdin_bytes) message += "\n  stdin: " + shown_stdin(*output.stdin_bytes);
  if (!details.empty()) {
    message += '\n';
    message += details;
  }
  // This branch returns early, so `shown` has no effect for a launch on a terminal.
  if (output.terminal) {
    // One stream on a terminal: whichever output the check reads, it is this one.
    message += "\n  " + terminal_title(*output.terminal) + ": " + quote_for_message(output.stdout_bytes);
    return message;
  }
  if (shown.stdout_) message += "\n  stdout: " + quote_for_message(output.stdout_bytes);
  if (shown.stderr_) message += "\n  stderr: " + quote_for_message(output.stderr_bytes);
  return message;
}

}  // namespace harness
