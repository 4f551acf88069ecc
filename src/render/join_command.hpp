// `torbanix join --tiles=N --output=FILE`: the bands that `torbanix render
// --tile=K/N --output=FILE` made (FILE-tile1ofN.png ...) put together into
// the file one render of the whole picture writes, byte for byte (for a PNG
// the tiles carry the picture's parameters, which are checked to agree; a
// TARGA tile carries none, so only the sizes of the bands are checked).
//
// Exit status 0; 1 when a tile cannot be read or the file cannot be written;
// 2 for bad options or tiles that are not the bands of one picture. Nothing
// is left under the output name unless it is complete.
#pragma once

#include <string>
#include <vector>

int join_command(const std::vector<std::string>& args);

std::string join_usage_text();
