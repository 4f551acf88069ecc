// Tiles back into one picture: every tile's header is checked first, then the
// rows are streamed through, one tile after another, into the same writer
// the render command uses.
#include "render/join_command.hpp"

#include <chrono>
#include <cstdio>
#include <optional>

#include "cli/command_line.hpp"
#include "render/farm.hpp"
#include "render/render_command.hpp"
#include "render/output_format.hpp"
#include "fractal/row_pipeline.hpp"
#include "render/tile_reader.hpp"
#include "sys/exit_status.hpp"
#include "sys/number.hpp"
#include "sys/shown_text.hpp"

namespace {

// Zero tiles and an empty output stand for options not given; join_command() tests for both after
// parsing.
struct JoinOptions {
  int32_t tiles = 0;
  std::string output;
  const OutputFormat* format = nullptr;
  bool png = false;  // PNG tiles, which carry the picture's parameters
};

// The setters hold a reference to `o`, so it must outlive the table. Each returns an empty string
// when it accepts the value, else the message to show.
std::vector<cli::Option> join_option_table(JoinOptions& o) {
  return {
      {"tiles", "N", "how many bands the picture was split into\n(render --tile=K/N)",
       [&o](const std::string& value) -> std::string {
         const std::optional<long long> n = sys::parse_whole(value, 1, kMaxPieces);
         if (!n)
           return "--tiles must be a whole number from 1 to " + std::to_string(kMaxPieces) +
                  ", not " + sys::quoted_text(value);
         o.tiles = static_cast<int32_t>(*n);
         return "";
       }},
      {"output", "FILE",
       "the picture, as given to render: its tiles are\nFILE-tile1ofN.png ... beside it",
       [&o](const std::string& value) -> std::string {
         // Tiles are pictures: PNG or TARGA.
         o.format = format_for_name(value);
         // Formats are compared by address, which works because png_format() and tga_format() each
         // return one lasting object.
         if (o.format != &png_format() && o.format != &tga_format())
           return "--output must end in .png or .tga, not " +
                  sys::quoted_text(value, sys::kShownPathLimit);
         o.output = value;
         o.png = o.format == &png_format();
         return "";
       }},
  };
}

// The tile's texts without its "tile" entry: the whole picture's.
TextChunks without_tile(const TextChunks& texts, std::string* tile) {
  // The other entries keep their order, since check_tiles() compares whole lists between tiles.
  // *tile is left alone when there is no "tile" entry, so the caller's empty string then means
  // that no band was named.
  TextChunks picture;
  for (const auto& [key, value] : texts) {
    if (key == "tile") {
      *tile = value;
    } else {
      picture.emplace_back(key, value);
    }
  }
  return picture;
}

// Filled by check_tiles(): width and texts come from the first tile, and the height is the sum of
// all of them.
struct Poster {
  int32_t width = 0;
  int32_t height = 0;
  TextChunks texts;
};

// Every tile's header: that they are the N bands of one picture, in order.
// 0, or the status with a message.
int check_tiles(const JoinOptions& o, Poster* poster, std::string* error) {
  // The heights are kept for a second pass, because how many rows a band should have depends on
  // the total, known only after the last tile.
  std::vector<int32_t> heights;
  for (int32_t k = 1; k <= o.tiles; ++k) {
    const std::string name = tile_name(o.output, {k, o.tiles});
    TileReader reader;
    bool io = false;
    // `io` separates a tile that could not be read (status 1) from one that is not acceptable
    // (status 2).
    if (!reader.open(name, o.png, error, &io))
      return io ? exit_status::kFailure : exit_status::kUsage;
    std::string tile;
    const TextChunks texts = without_tile(reader.texts(), &tile);
    const std::string expected = std::to_string(k) + "/" + std::to_string(o.tiles);
    // Tile 2 of 4 must say "2/4". Only PNG tiles are asked, as TARGA keeps no texts.
    if (o.png && tile != expected) {
      *error = name + (tile.empty() ? " is no tile (it names no band)"
                                    : " holds band " + tile + ", not " + expected);
      return exit_status::kUsage;
    }
    // The first tile sets the width and texts that the later ones must match.
    if (k == 1) {
      poster->width = reader.width();
      poster->texts = texts;
    } else if (reader.width() != poster->width || (o.png && texts != poster->texts)) {
      *error = name + " is not a band of the same picture as " + tile_name(o.output, {1, o.tiles});
      return exit_status::kUsage;
    }
    heights.push_back(reader.height());
    poster->height += reader.height();
  }
  if (poster->height > kRenderMaxSide) {
    *error = "the tiles make a picture higher than " + std::to_string(kRenderMaxSide) + " rows";
    return exit_status::kUsage;
  }
  // Works out the split again from the total height and compares it with what each tile holds.
  // TARGA tiles name no band, so besides the equal width this is what shows whether they fit
  // together.
  for (int32_t k = 1; k <= o.tiles; ++k) {
    const RowBand band = tile_rows({k, o.tiles}, poster->height);
    // Bands count from 1, the vector from 0.
    if (heights[static_cast<size_t>(k - 1)] != band.end - band.begin) {
      *error = tile_name(o.output, {k, o.tiles}) + " has " +
               std::to_string(heights[static_cast<size_t>(k - 1)]) + " rows; band " +
               std::to_string(k) + " of " + std::to_string(o.tiles) + " of a picture " +
               std::to_string(poster->height) + " rows high has " +
               std::to_string(band.end - band.begin);
      return exit_status::kUsage;
    }
  }
  // The "size" text gives the whole picture's size, so bands that agree with each other are still
  // refused if together they make another size.
  if (o.png) {
    const std::string size = std::to_string(poster->width) + "x" + std::to_string(poster->height);
    for (const auto& [key, value] : poster->texts) {
      if (key == "size" && value != size) {
        *error = "the tiles make a " + size + " picture, but they belong to one of " + value;
        return exit_status::kUsage;
      }
    }
  }
  return exit_status::kSuccess;
}

// Expects a poster that check_tiles() has accepted. Any early return destroys the writer
// uncommitted, so no half-joined picture is left under the output's name.
int join_tiles(const JoinOptions& o, const Poster& poster, std::string* error) {
  // Tiles are read from the top band down, so the rows are announced as top row first and need no
  // scratch file. The texts go in without their "tile" entry, as those of the whole picture.
  const PictureSpec spec{poster.width, poster.height, false, poster.texts, resolve_thread_count(0)};
  const std::unique_ptr<PictureWriter> file = o.format->open(o.output, spec, error);
  if (file == nullptr) return exit_status::kFailure;
  // One buffer does for every tile, since they were all found to have the same width.
  std::vector<uint8_t> rgb(static_cast<size_t>(poster.width) * 3);
  int32_t y = 0;
  for (int32_t k = 1; k <= o.tiles; ++k) {
    TileReader reader;
    bool io = false;
    if (!reader.open(tile_name(o.output, {k, o.tiles}), o.png, error, &io))
      return io ? exit_status::kFailure : exit_status::kUsage;
    // `row` starts again with each tile while `y` runs on through the picture: after a first tile
    // of 100 rows, row 0 of the second is written as y = 100.
    for (int32_t row = 0; row < reader.height(); ++row, ++y) {
      if (!reader.read_row(rgb.data(), error)) return exit_status::kUsage;
      if (!file->write_row(y, rgb.data(), error)) return exit_status::kFailure;
    }
    // A tile can still be refused after its last row, so the commit waits until each one has
    // passed this.
    if (!reader.finish(error)) return exit_status::kUsage;
  }
  return file->commit(error) ? exit_status::kSuccess : exit_status::kFailure;
}

}  // namespace

std::string join_usage_text() {
  // The setters need something to refer to, though no value is parsed here. Using the parser's own
  // table keeps the help in step with the options accepted.
  JoinOptions unused;
  return "Usage: torbanix join --tiles=N --output=FILE\n"
         "Puts the bands of torbanix render --tile=K/N --output=FILE together into FILE,\n"
         "the same bytes as one render of the whole picture.\n"
         "\n" +
         cli::option_help(join_option_table(unused)) +
         "\n"
         "Exit status: 0 when the file was written, 1 when a tile could not be read or\n"
         "the file could not be written, 2 for a bad option or tiles that are not the\n"
         "bands of one picture.\n";
}

int join_command(const std::vector<std::string>& args) {
  JoinOptions o;
  const cli::Parsed parsed = cli::parse(args, join_option_table(o));
  std::string wrong = parsed.ok ? "" : parsed.error;
  // Help and version are answered before the required options are tested, so `torbanix join
  // --help` works alone.
  if (parsed.ok && parsed.help) {
    std::fputs(join_usage_text().c_str(), stdout);
    return exit_status::kSuccess;
  }
  if (parsed.ok && parsed.version) {
    std::printf("%s\n", cli::version_line().c_str());
    return exit_status::kSuccess;
  }
  // `wrong` stays empty until something is amiss, so only the first problem is reported, a parse
  // error before a missing option.
  if (wrong.empty() && o.tiles == 0) wrong = "--tiles=N is required";
  if (wrong.empty() && o.output.empty()) wrong = "--output=FILE is required";
  if (!wrong.empty()) {
    std::fputs(cli::error_text("torbanix join", wrong).c_str(), stderr);
    return exit_status::kUsage;
  }
  // A steady clock, so that a change of the system's time cannot distort the seconds reported.
  const auto start = std::chrono::steady_clock::now();
  Poster poster;
  std::string error;
  // Every tile is checked before the output is opened, so a missing or foreign tile is found
  // before any row is written.
  int status = check_tiles(o, &poster, &error);
  if (status == exit_status::kSuccess) status = join_tiles(o, poster, &error);
  if (status != exit_status::kSuccess) {
    std::fprintf(stderr, "torbanix join: %s\n", error.c_str());
    return status;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The summary goes to standard error, like the error messages; standard output gets only the
  // help and version text.
  std::fprintf(stderr, "torbanix join: wrote %s (%dx%d) from %d tiles in %.2f s\n",
               o.output.c_str(), poster.width, poster.height, o.tiles, seconds);
  return exit_status::kSuccess;
}
