// Writes the man page from its template, with the option lists made from the
// option tables that --help is made from, so the two cannot disagree:
//   make_man_page TEMPLATE OUT
// The template's lines @PROGRAM_OPTIONS@, @RENDER_OPTIONS@ and
// @EXPLORE_OPTIONS@ are replaced by the options of `torbanix`, `torbanix
// render` and `torbanix explore`.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "explore/explore_command.hpp"
#include "host/common/options.hpp"
#include "render/render_command.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_man_page TEMPLATE OUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "make_man_page: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream page;
  for (std::string line; std::getline(in, line);) {
    if (line == "@PROGRAM_OPTIONS@")
      page << host::option_man_text();
    else if (line == "@RENDER_OPTIONS@")
      page << render_option_man_text();
    else if (line == "@EXPLORE_OPTIONS@")
      page << explore::explore_option_man_text();
    else
      page << line << '\n';
  }
  std::ofstream out(argv[2]);
  out << page.str();
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_man_page: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
