// The Volterra-Lotka renderer.
#pragma once

enum RenderMode { RENDER_FULL, RENDER_INTRO, RENDER_THUMBNAIL };

// Draws one picture in the mode chosen by app_state.intro_render and
// app_state.thumbnail_render.
void render_fractal();
