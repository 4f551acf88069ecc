// The rows of a picture on the page: computed by the page's Web Workers, each
// with its own instance of the kernel (row_worker.cpp), and handed to the
// program here in the order of its plan. The page's own thread runs the
// program under Asyncify; waiting for a row yields to the browser, which is
// when the workers' rows arrive. Where the page has no workers it computes
// each row itself, as the other hosts do with one thread.
//
// This is the page's RowSource (fractal/row_pipeline.hpp), in place of a
// RowPipeline, which needs threads.
#include "web_rows/web_rows.hpp"

#include <emscripten/emscripten.h>

#include <vector>

#include "fractal/kernel.hpp"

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

class PageRows final : public RowSource {
 public:
  ~PageRows() override { PageRows::stop(); }

  void start(const RowPlan& plan) override {
    stop();
    plan_ = plan;
    running_ = true;
    taken_ = 0;
    row_.assign(static_cast<size_t>(plan.width > 0 ? plan.width : 0), 0);
    const int workers = web_rows_workers();
    workers_ = workers > 0 && plan.row_count > 1 && plan.width > 0;
    if (workers_) {
      const RenderView& v = plan.view;
      web_rows_start(v.x_lo, v.y_lo, v.dx, v.dy, v.half_h, v.p, v.iterations, plan.first_row,
                     plan.row_step, plan.row_count, plan.k_begin, plan.width);
    }
    web_progress_start(plan.row_count, workers_ ? workers : 0);
  }

  const int16_t* next_row() override {
    if (!running_ || taken_ >= plan_.row_count) return nullptr;
    const int32_t n = taken_++;
    int16_t* out = row_.data();
    bool delivered = false;
    if (workers_) {
      delivered = web_rows_take(n, out) != 0 ||
                  (web_rows_wait(n) != 0 && web_rows_take(n, out) != 0);
      // Workers that fail leave the rest of the picture to this thread.
      if (!delivered) workers_ = false;
    }
    if (!delivered) {
      row_color_indices(plan_.view, plan_.first_row + n * plan_.row_step, plan_.k_begin,
                        plan_.width, out);
    }
    web_progress_row(taken_);
    return out;
  }

  void stop() override {
    if (!running_) return;
    if (workers_) web_rows_stop();
    web_progress_end();
    running_ = false;
    workers_ = false;
  }

 private:
  RowPlan plan_{};
  bool running_ = false;
  bool workers_ = false;  // the page's workers compute this plan
  int32_t taken_ = 0;
  std::vector<int16_t> row_;
};

}  // namespace

std::unique_ptr<RowSource> make_page_rows() { return std::make_unique<PageRows>(); }
