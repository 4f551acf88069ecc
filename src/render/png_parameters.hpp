// The parameters of a picture, kept in its PNG file as text chunks (one
// keyword each: xmin, xmax, ymin, ymax, h, p, iterations, scheme, size,
// kernel, Software), so that a picture can be traced back to its view and
// made again at another size (`render --from=FILE.png`).
//
// Numbers are written as the shortest decimal that reads back as the same
// double, so a file's view is the view it was made from, to the last bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sys/png_writer.hpp"

struct RenderOptions;

using TextChunks = sys::PngText;  // keyword, text

// The shortest decimal text that reads back (strtod, from_chars) as exactly
// `value`.
std::string exact_decimal(double value);

// The program and its version as the Software chunk names them.
std::string program_version_text();

// The text chunks of a picture made with these options, in a fixed order.
TextChunks parameter_texts(const RenderOptions& options);

// The text chunks before the picture data of a PNG file. False with a
// message when the file cannot be opened or is not a PNG.
bool read_png_texts(const std::string& path, TextChunks* texts, std::string* error);

// Decodes the whole PNG at `path`, every row, so that a damaged chunk or a
// short or corrupt picture stream fails; true when it is whole and an 8-bit
// RGB picture of width x height. `texts`: its text chunks; `rgb`, when
// given: its pixels, top row first.
bool decode_whole_png(const std::string& path, int32_t width, int32_t height, TextChunks* texts,
                      std::vector<uint8_t>* rgb = nullptr);

// The options that make the picture a PNG's parameters describe again
// ("--xmin=...", ... "--size=WxH", "--scheme=L", and "--kernel=K" when this
// build has that kernel; every kernel draws the same picture). False with a
// message naming the file when it lacks any of the view's.
bool options_from_png(const std::string& path, std::vector<std::string>* options,
                      std::string* error);
