// Writes the embedded file table of a page folder: embed_frontend <folder> <output.cpp> [table];
// the table's functions are <table>_files() and <table>_script_hashes() ("embedded" by default).
// The output is replaced only when its text changes, so an unchanged page rebuilds nothing.
#include <fstream>
#include <iostream>
#include <sstream>

#include "embed_generator.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: embed_frontend <folder> <output.cpp> [table]\n";
    return 2;
  }
  auto files = brevane::embed::collect_frontend_files(argv[1]);
  if (!files) {
    std::cerr << files.error() << "\n";
    return 1;
  }
  const std::string source =
      brevane::embed::generate_embedded_source(*files, argc == 4 ? argv[3] : "embedded");
  {
    std::ifstream existing(argv[2], std::ios::binary);
    std::ostringstream old;
    old << existing.rdbuf();
    if (existing && old.str() == source) return 0;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  if (!out) {
    std::cerr << "Unable to write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
