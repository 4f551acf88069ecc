// Scratch rows of the formats: rows that come bottom row first for a file
// written top row first wait in an unnamed file until the end.
#pragma once

#include <string>

// Beside the output when it is a file (`folder`, its folder's descriptor),
// else in the temporary folder (TMPDIR, else /tmp). Unnamed, so nothing is
// ever left of it; -1 with errno set. `*where` says which folder, for a
// message.
int open_scratch_file(int folder, std::string* where);
