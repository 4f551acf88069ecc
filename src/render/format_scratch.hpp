// Scratch rows of the formats: rows that come bottom row first for a file
// written top row first wait in an unnamed file until the end.
#pragma once

// Beside the output when it is a file (`folder`, its folder's descriptor),
// else in the temporary folder. Unnamed, so nothing is ever left of it; -1
// with errno set.
int open_scratch_file(int folder);
