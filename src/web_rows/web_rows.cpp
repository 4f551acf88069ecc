// The rows of a picture on the page: computed by the page's Web Workers, each
// with its own instance of the kernel (row_worker.cpp), and handed to the
// program here in the order of its plan. The page's own thread runs the
// program under Asyncify; waiting for a row yields to the browser, which is
// when the workers' rows arrive. Where the page has no workers it computes
// each row itself, as the other hosts do with one thread.
//
// This is the page's form of fractal/render_threads.hpp (render_threads.cpp,
// which needs threads, is not part of the page).
#include <emscripten/emscripten.h>

#include <vector>

#include "fractal/kernel.hpp"
#include "fractal/render_threads.hpp"

// The page side is Module.page.rows (host/web/page/rows.js) and Module.page.progress.
// clang-format off

// How many workers are ready to compute rows (0: none, the page computes on
// its one thread).
EM_JS(int, web_rows_workers, (), { return Module.page.rows.workers(); });

EM_JS(void, web_rows_start, (double x_lo, double y_lo, double dx, double dy, double half_h,
                             double p, int iterations, int first_row, int row_step,
                             int row_count, int k_begin, int width), {
  Module.page.rows.start({ view: [x_lo, y_lo, dx, dy, half_h, p, iterations], first_row,
                           row_step, row_count, k_begin, width });
});

// Copies row n of the plan into out when a worker has delivered it: 1, else 0.
EM_JS(int, web_rows_take, (int n, int16_t* out), {
  const row = Module.page.rows.take(n);
  if (!row) return 0;
  HEAP16.set(row, out >> 1);
  return 1;
});

// Yields to the browser until row n is there (1) or the workers failed (0).
EM_ASYNC_JS(int, web_rows_wait, (int n), {
  return (await Module.page.rows.wait(n)) ? 1 : 0;
});

EM_JS(void, web_rows_stop, (), { Module.page.rows.stop(); });

// The status line's progress: a picture of `rows` rows started, `done` rows
// drawn, the picture ended (complete or stopped).
EM_JS(void, web_progress_start, (int rows, int workers), {
  Module.page.progress.start(rows, workers);
});
EM_JS(void, web_progress_row, (int done), { Module.page.progress.row(done); });
EM_JS(void, web_progress_end, (), { Module.page.progress.end(); });
// clang-format on

namespace {

struct PageRows {
  RowPlan plan{};
  bool running = false;
  bool workers = false;  // the page's workers compute this plan
  int32_t taken = 0;
  std::vector<int16_t> row;
};

PageRows rows;

void compute_here(int32_t n) {
  row_color_indices(rows.plan.view, rows.plan.first_row + n * rows.plan.row_step, rows.plan.k_begin,
                    rows.plan.width, rows.row.data());
}

}  // namespace

// The page decides how many workers it has (its address's ?workers=N).
void set_render_threads(int /*count*/) {}

int render_thread_count() {
  const int workers = web_rows_workers();
  return workers > 0 ? workers : 1;
}

void start_rows(const RowPlan& plan) {
  stop_rows();
  rows.plan = plan;
  rows.running = true;
  rows.taken = 0;
  rows.row.assign(static_cast<size_t>(plan.width > 0 ? plan.width : 0), 0);
  const int workers = web_rows_workers();
  rows.workers = workers > 0 && plan.row_count > 1 && plan.width > 0;
  if (rows.workers) {
    const RenderView& v = plan.view;
    web_rows_start(v.x_lo, v.y_lo, v.dx, v.dy, v.half_h, v.p, v.iterations, plan.first_row,
                   plan.row_step, plan.row_count, plan.k_begin, plan.width);
  }
  web_progress_start(plan.row_count, rows.workers ? workers : 0);
}

const int16_t* next_row() {
  if (!rows.running || rows.taken >= rows.plan.row_count) return nullptr;
  const int32_t n = rows.taken++;
  int16_t* out = rows.row.data();
  bool delivered = false;
  if (rows.workers) {
    delivered = web_rows_take(n, out) != 0 || (web_rows_wait(n) != 0 && web_rows_take(n, out) != 0);
    // Workers that fail leave the rest of the picture to this thread.
    if (!delivered) rows.workers = false;
  }
  if (!delivered) compute_here(n);
  web_progress_row(rows.taken);
  return out;
}

void stop_rows() {
  if (!rows.running) return;
  if (rows.workers) web_rows_stop();
  web_progress_end();
  rows.running = false;
  rows.workers = false;
}
