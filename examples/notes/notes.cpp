// notes: a tiny note keeper, the command-line program the example suite tests.
//
//   notes add TEXT...   appends TEXT (the words joined by spaces) as one line to $HOME/notes.txt
//   notes list          writes every note, numbered from 1, to standard output
//   notes clear         asks "Remove N note(s)? [y/N] " and removes every note on "y"; it asks only
//                       on a terminal, and elsewhere refuses with status 2
//
// Anything else writes a usage line to standard error and exits with status 2; a home that cannot
// be read or written gives status 1.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace {

int usage() {
  std::cerr << "usage: notes add TEXT... | notes list | notes clear\n";
  return 2;
}

std::string notes_file() {
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/notes.txt";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "add" && argc > 2) {
    std::string text = argv[2];
    for (int i = 3; i < argc; ++i) text += std::string(" ") + argv[i];
    std::ofstream out(notes_file(), std::ios::app);
    if (!(out << text << '\n')) {
      std::cerr << "notes: cannot write " << notes_file() << '\n';
      return 1;
    }
    std::cerr << "added note\n";
    return 0;
  }
  if (command == "list" && argc == 2) {
    std::ifstream in(notes_file());
    int number = 0;
    for (std::string line; std::getline(in, line);) std::cout << ++number << ". " << line << '\n';
    return 0;
  }
  if (command == "clear" && argc == 2) {
    // Removing everything is confirmed first, and only someone at a terminal can confirm.
    if (!isatty(0) || !isatty(1)) {
      std::cerr << "notes: clear asks before it removes anything: run it on a terminal\n";
      return 2;
    }
    std::ifstream in(notes_file());
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    in.close();
    std::cout << "Remove " << count << " note(s)? [y/N] " << std::flush;
    std::string answer;
    if (std::getline(std::cin, answer) && answer == "y") {
      std::remove(notes_file().c_str());
      std::cout << "removed\n";
    } else {
      std::cout << "kept\n";
    }
    return 0;
  }
  return usage();
}
