// The Volterra-Lotka renderer.
#pragma once

enum RenderMode { RENDER_FULL, RENDER_INTRO, RENDER_THUMBNAIL };

class RowSource;

// Where the program's pictures take their rows from, set up once by main;
// without one each picture makes a row pipeline of its own (the default
// kernel, one thread per core).
void set_program_rows(RowSource* rows);

// Draws one picture in the mode chosen by app_state.intro_render and
// app_state.thumbnail_render.
void render_fractal();
