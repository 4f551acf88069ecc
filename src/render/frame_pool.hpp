// Frames side by side: when one frame cannot keep every core busy (its rows
// are few and short, its PNG one band), several frames of a sweep are made
// at once, each with its own row pipeline and a share of the cores. Each
// frame is made exactly as it would be alone (its bytes depend neither on
// its threads nor on the order frames finish in), and frames are finished
// (given their names, handed to a film) strictly in order, so a sweep that
// stops leaves the first frames whole and nothing after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct FrameLayout {
  int side_by_side = 1;  // frames made at once
  int threads_each = 1;  // row threads of each
};

// The layout for `frames` frames of `pixels` pixels each on `cores` cores:
// a frame gets a core for each quarter million pixels (a frame of 320x240
// one, a poster all), and the cores left over go to more frames.
FrameLayout frame_layout(int cores, int64_t pixels, std::size_t frames);

// Makes frames 0 .. count-1 with make(n, threads, error), layout.side_by_side
// at a time, and calls finish(n, error) for each, in the order of n, once it
// is made. The first failure ends the run: frames after it are not started,
// the ones made but not finished are dropped with their makers' state. 0, or
// the failing call's status with its message.
int run_frames(std::size_t count, const FrameLayout& layout,
               const std::function<int(std::size_t, int, std::string*)>& make,
               const std::function<int(std::size_t, std::string*)>& finish, std::string* error);
