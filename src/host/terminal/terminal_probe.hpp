// What the terminal host uses on this terminal (colours, images, the cell
// size), decided once at start-up: the options first, then the environment,
// then the terminal's answers to a few queries. The decision is a pure
// function of those, apart from the one function that asks the terminal.
#pragma once

#include <string>

#include "host/common/options.hpp"
#include "host/terminal/capabilities.hpp"

namespace host {

class TerminalSession;

// What is known before the terminal is asked.
struct TerminalFacts {
  const char* colorterm = nullptr;  // COLORTERM, TERM (null when unset)
  const char* term = nullptr;
  int cell_width = 0;  // from the window size; 0 when it gave no pixels
  int cell_height = 0;
};

struct TerminalLook {
  ColorDepth depth = ColorDepth::Palette256;
  GraphicsKind graphics = GraphicsKind::Blocks;
  int cell_width = 0;
  int cell_height = 0;
  int image_max_width = 0;  // the widest image the terminal shows (0: no limit known)
};

// The queries worth sending (none at all: no wait at start-up).
ProbeRequest terminal_queries(const HostOptions& options, const TerminalFacts& facts);

// What to use, from the options, the facts and the answers (empty answers
// when nothing was asked or nothing came).
TerminalLook decide_terminal_look(const HostOptions& options, const TerminalFacts& facts,
                                  const ProbeAnswers& answers);

// Asks the terminal what the facts leave open and waits a moment for the
// answers (reading standard input); bytes that are no answer (keys typed
// meanwhile) go to `keys`.
TerminalLook probe_terminal(const HostOptions& options, const TerminalFacts& facts,
                            TerminalSession& session, std::string* keys);

}  // namespace host
