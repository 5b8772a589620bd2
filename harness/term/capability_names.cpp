#include "harness/term/capability_names.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace harness {
namespace {

// The tables below are read at compile time only. What the program keeps of each is its names packed
// into one text, with the start of each name beside it: a table of views would hold a pointer per name,
// which the loader relocates at every start of every program, whether or not it ever reads a terminal
// description. The views are made from the text the first time they are asked for.
template <std::size_t N, std::size_t Size>
struct PackedNames {
  std::array<char, Size> text{};
  std::array<std::uint16_t, N + 1> starts{};
};

template <std::size_t N>
constexpr std::size_t text_size(const std::array<std::string_view, N>& names) {
  std::size_t size = 0;
  for (std::string_view name : names) size += name.size();
  return size;
}

template <std::size_t Size, std::size_t N>
constexpr PackedNames<N, Size> pack(const std::array<std::string_view, N>& names) {
  PackedNames<N, Size> packed;
  std::size_t at = 0;
  for (std::size_t i = 0; i < N; ++i) {
    packed.starts[i] = static_cast<std::uint16_t>(at);
    for (char c : names[i]) packed.text[at++] = c;
  }
  packed.starts[N] = static_cast<std::uint16_t>(at);
  return packed;
}

// Not constexpr, so that the views are made at run time, in memory of their own.
template <std::size_t N, std::size_t Size>
std::array<std::string_view, N> unpack(const PackedNames<N, Size>& packed) {
  std::array<std::string_view, N> views;
  for (std::size_t i = 0; i < N; ++i) {
    views[i] = std::string_view(packed.text.data() + packed.starts[i],
                                static_cast<std::size_t>(packed.starts[i + 1] - packed.starts[i]));
  }
  return views;
}

// 44 booleans; the last seven are obsolete termcap flags kept for their positions.
constexpr std::array<std::string_view, 44> kBooleans = {
    "bw", "am", "xsb", "xhp", "xenl", "eo", "gn", "hc", "km", "hs", "in", "db", "da", "mir", "msgr", "os",
    "eslok", "xt", "hz", "ul", "xon", "nxon", "mc5i", "chts", "nrrmc", "npc", "ndscr", "ccc", "bce", "hls",
    "xhpa", "crxm", "daisy", "xvpa", "sam", "cpix", "lpix", "OTbs", "OTns", "OTnc", "OTMT", "OTNL", "OTpt",
    "OTxr",
};

// 39 numbers; the last six are obsolete termcap numbers.
constexpr std::array<std::string_view, 39> kNumbers = {
    "cols", "it", "lines", "lm", "xmc", "pb", "vt", "wsl", "nlab", "lh", "lw", "ma", "wnum", "colors",
    "pairs", "ncv", "bufsz", "spinv", "spinh", "maddr", "mjump", "mcs", "mls", "npins", "orc", "orl",
    "orhi", "orvi", "cps", "widcs", "btns", "bitwin", "bitype", "OTug", "OTdC", "OTdN", "OTdB", "OTdT",
    "OTkn",
};

// 414 strings; the OT names near the end are obsolete termcap strings.
constexpr std::array<std::string_view, 414> kStrings = {
    "cbt", "bel", "cr", "csr", "tbc", "clear", "el", "ed", "hpa", "cmdch", "cup", "cud1", "home", "civis",
    "cub1", "mrcup", "cnorm", "cuf1", "ll", "cuu1", "cvvis", "dch1", "dl1", "dsl", "hd", "smacs", "blink",
    "bold", "smcup", "smdc", "dim", "smir", "invis", "prot", "rev", "smso", "smul", "ech", "rmacs", "sgr0",
    "rmcup", "rmdc", "rmir", "rmso", "rmul", "flash", "ff", "fsl", "is1", "is2", "is3", "if", "ich1", "il1",
    "ip", "kbs", "ktbc", "kclr", "kctab", "kdch1", "kdl1", "kcud1", "krmir", "kel", "ked", "kf0", "kf1",
    "kf10", "kf2", "kf3", "kf4", "kf5", "kf6", "kf7", "kf8", "kf9", "khome", "kich1", "kil1", "kcub1",
    "kll", "knp", "kpp", "kcuf1", "kind", "kri", "khts", "kcuu1", "rmkx", "smkx", "lf0", "lf1", "lf10",
    "lf2", "lf3", "lf4", "lf5", "lf6", "lf7", "lf8", "lf9", "rmm", "smm", "nel", "pad", "dch", "dl", "cud",
    "ich", "indn", "il", "cub", "cuf", "rin", "cuu", "pfkey", "pfloc", "pfx", "mc0", "mc4", "mc5", "rep",
    "rs1", "rs2", "rs3", "rf", "rc", "vpa", "sc", "ind", "ri", "sgr", "hts", "wind", "ht", "tsl", "uc",
    "hu", "iprog", "ka1", "ka3", "kb2", "kc1", "kc3", "mc5p", "rmp", "acsc", "pln", "kcbt", "smxon",
    "rmxon", "smam", "rmam", "xonc", "xoffc", "enacs", "smln", "rmln", "kbeg", "kcan", "kclo", "kcmd",
    "kcpy", "kcrt", "kend", "kent", "kext", "kfnd", "khlp", "kmrk", "kmsg", "kmov", "knxt", "kopn", "kopt",
    "kprv", "kprt", "krdo", "kref", "krfr", "krpl", "krst", "kres", "ksav", "kspd", "kund", "kBEG", "kCAN",
    "kCMD", "kCPY", "kCRT", "kDC", "kDL", "kslt", "kEND", "kEOL", "kEXT", "kFND", "kHLP", "kHOM", "kIC",
    "kLFT", "kMSG", "kMOV", "kNXT", "kOPT", "kPRV", "kPRT", "kRDO", "kRPL", "kRIT", "kRES", "kSAV", "kSPD",
    "kUND", "rfi", "kf11", "kf12", "kf13", "kf14", "kf15", "kf16", "kf17", "kf18", "kf19", "kf20", "kf21",
    "kf22", "kf23", "kf24", "kf25", "kf26", "kf27", "kf28", "kf29", "kf30", "kf31", "kf32", "kf33", "kf34",
    "kf35", "kf36", "kf37", "kf38", "kf39", "kf40", "kf41", "kf42", "kf43", "kf44", "kf45", "kf46", "kf47",
    "kf48", "kf49", "kf50", "kf51", "kf52", "kf53", "kf54", "kf55", "kf56", "kf57", "kf58", "kf59", "kf60",
    "kf61", "kf62", "kf63", "el1", "mgc", "smgl", "smgr", "fln", "sclk", "dclk", "rmclk", "cwin", "wingo",
    "hup", "dial", "qdial", "tone", "pulse", "hook", "pause", "wait", "u0", "u1", "u2", "u3", "u4", "u5",
    "u6", "u7", "u8", "u9", "op", "oc", "initc", "initp", "scp", "setf", "setb", "cpi", "lpi", "chr", "cvr",
    "defc", "swidm", "sdrfq", "sitm", "slm", "smicm", "snlq", "snrmq", "sshm", "ssubm", "ssupm", "sum",
    "rwidm", "ritm", "rlm", "rmicm", "rshm", "rsubm", "rsupm", "rum", "mhpa", "mcud1", "mcub1", "mcuf1",
    "mvpa", "mcuu1", "porder", "mcud", "mcub", "mcuf", "mcuu", "scs", "smgb", "smgbp", "smglp", "smgrp",
    "smgt", "smgtp", "sbim", "scsd", "rbim", "rcsd", "subcs", "supcs", "docr", "zerom", "csnm", "kmous",
    "minfo", "reqmp", "getm", "setaf", "setab", "pfxl", "devt", "csin", "s0ds", "s1ds", "s2ds", "s3ds",
    "smglr", "smgtb", "birep", "binel", "bicr", "colornm", "defbi", "endbi", "setcolor", "slines", "dispc",
    "smpch", "rmpch", "smsc", "rmsc", "pctrm", "scesc", "scesa", "ehhlm", "elhlm", "elohlm", "erhlm",
    "ethlm", "evhlm", "sgr1", "slength", "OTi2", "OTrs", "OTnl", "OTbc", "OTko", "OTma", "OTG2", "OTG3",
    "OTG1", "OTG4", "OTGR", "OTGL", "OTGU", "OTGD", "OTGH", "OTGV", "OTGC", "meml", "memu", "box1",
};

constexpr auto kPackedBooleans = pack<text_size(kBooleans)>(kBooleans);
constexpr auto kPackedNumbers = pack<text_size(kNumbers)>(kNumbers);
constexpr auto kPackedStrings = pack<text_size(kStrings)>(kStrings);

}  // namespace

std::span<const std::string_view> boolean_capability_names() {
  static const auto names = unpack(kPackedBooleans);
  return names;
}

std::span<const std::string_view> number_capability_names() {
  static const auto names = unpack(kPackedNumbers);
  return names;
}

std::span<const std::string_view> string_capability_names() {
  static const auto names = unpack(kPackedStrings);
  return names;
}

}  // namespace harness
