// What the terminal can show: how many colours, whether it draws images (the
// sixel format or the kitty graphics protocol) and how large a character cell
// is in pixels. Partly from the environment (COLORTERM, TERM), partly from the
// terminal's own answers to a few queries sent once at start-up. The parsing
// here is free of I/O so it can be checked with recorded answers.
#pragma once

#include <string>

namespace host {

enum class ColorDepth { Ansi16, Palette256, TrueColor };
enum class GraphicsKind { Blocks, Sixel, Kitty };

// What COLORTERM and TERM say: 24-bit for COLORTERM=truecolor or 24bit or a
// TERM ending in -direct; 256 for a TERM with 256color in it; else the 16
// standard colours. Either may be null (unset).
ColorDepth colors_from_environment(const char* colorterm, const char* term);

// A terminal that is certainly a text console without queries worth asking
// (the linux console, "dumb"): nothing is sent to it but text in 16 colours.
bool terminal_is_plain_console(const char* term);

// The queries sent at start-up, each only where its answer matters. The
// primary device attributes request comes last: every terminal answers it,
// so its answer ends the wait for the others.
struct ProbeRequest {
  bool graphics = false;    // the kitty graphics query (DA1 tells about sixel)
  bool cell_size = false;   // CSI 16 t, when the window size gave no pixels
  bool truecolor = false;   // set a 24-bit colour and read it back (DECRQSS)
  bool sixel_size = false;  // the largest sixel image (CSI ? 2 ; 1 S)
};
std::string probe_queries(const ProbeRequest& request);

// What the answers said. Bytes that are no answer (keys typed meanwhile) are
// kept in `other`, in order, for the key decoder.
struct ProbeAnswers {
  bool device_attributes = false;  // the DA1 answer came (the end of the answers)
  bool sixel = false;              // DA1 lists 4
  bool kitty = false;              // the graphics query was answered OK
  bool truecolor = false;          // the 24-bit colour read back as set
  int cell_width = 0;              // from CSI 16 t; 0 when not answered
  int cell_height = 0;
  int sixel_max_width = 0;  // the largest sixel image in pixels; 0 when not answered
  int sixel_max_height = 0;
  std::string other;
};

// Parses everything the terminal sent since the queries (the whole text
// each time more arrives). An unfinished answer at the end is left out.
ProbeAnswers parse_probe_answers(const std::string& bytes);

// The clear-up sent after the probe: the test colour unset.
inline constexpr char kProbeReset[] = "\x1b[0m";

// The kitty query's image id, recognised in its answer.
inline constexpr int kKittyProbeId = 31;

}  // namespace host
