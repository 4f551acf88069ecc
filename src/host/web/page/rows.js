// The page's row workers: plain Web Workers, each with its own instance of
// the kernel (row_worker.js), computing the rows of the program's picture
// ahead of it; the program takes them in order (src/web_rows/web_rows.cpp).
// They need no special headers from the server (no shared memory), so any
// static host serves the page. Where workers cannot start, the page computes on its one
// thread and says so.
'use strict';

(function () {
  // Rows a worker holds at once (one computing, one waiting, so that it never
  // waits for the page between two rows), and rows computed ahead of the one
  // the program draws, per worker.
  const ROWS_PER_WORKER = 2;
  const ROWS_AHEAD_PER_WORKER = 6;
  // A worker that has not started by then is taken as impossible.
  const START_TIMEOUT_MS = 20000;

  // count: the workers to start (0: none).
  function makeRowWorkers(count) {
    const pool = [];      // {worker, ready, inflight}
    let failure = count > 0 ? null : 'none asked for';
    let plan = null;      // {id, first_row, row_step, row_count, k_begin, width, view}
    let planId = 0;
    let sent = 0;         // rows of the plan handed to workers
    let drawing = 0;      // the row the program takes next
    const done = new Map();  // row number -> Int16Array
    let waiter = null;    // {n, resolve}

    function readyWorkers() {
      return failure ? [] : pool.filter((w) => w.ready);
    }

    function fail(why) {
      if (failure) return;
      failure = why;
      for (const w of pool) w.worker.terminate();
      if (waiter) {
        const w = waiter;
        waiter = null;
        w.resolve(false);
      }
      rows.onchange();
    }

    function pump() {
      if (!plan || failure) return;
      const ready = readyWorkers();
      const limit = Math.min(plan.row_count, drawing + ready.length * ROWS_AHEAD_PER_WORKER);
      for (let free = true; free && sent < limit;) {
        free = false;
        for (const w of ready) {
          if (sent >= limit) break;
          if (w.inflight >= ROWS_PER_WORKER) continue;
          free = true;
          w.inflight += 1;
          const n = sent++;
          w.worker.postMessage({ plan: plan.id, n, j: plan.first_row + n * plan.row_step,
            view: plan.view, k_begin: plan.k_begin, width: plan.width });
        }
      }
    }

    function delivered(w, message) {
      if (message.ready) {
        w.ready = true;
        rows.onchange();
        if (pool.every((x) => x.ready)) startedAll();
        pump();
        return;
      }
      if (message.failed) {
        fail('a worker could not load the kernel (' + message.failed + ')');
        return;
      }
      w.inflight -= 1;
      if (plan && message.plan === plan.id && message.n >= drawing) {
        done.set(message.n, message.indices);
        if (waiter && waiter.n === message.n) {
          const x = waiter;
          waiter = null;
          x.resolve(true);
        }
      }
      pump();
    }

    let startedAll = () => {};
    const started = new Promise((resolve) => {
      if (count === 0) {
        resolve();
        return;
      }
      startedAll = resolve;
      setTimeout(() => {
        if (readyWorkers().length === 0) fail('they did not start within ' +
          START_TIMEOUT_MS / 1000 + ' s');
        resolve();
      }, START_TIMEOUT_MS);
    });


    const rows = {
      // Resolves once every worker started, or it is clear they cannot.
      started,
      onchange() {},
      workers() {
        return readyWorkers().length;
      },
      // Why the page computes on its one thread; null while it has workers.
      failure() {
        return failure;
      },
      start(p) {
        planId += 1;
        plan = Object.assign({ id: planId }, p);
        sent = 0;
        drawing = 0;
        done.clear();
        pump();
      },
      // Row n (an Int16Array of colour indices) once it is there, else null;
      // the program takes the rows in order.
      take(n) {
        drawing = n;
        const row = done.get(n) || null;
        if (row) {
          done.delete(n);
          drawing = n + 1;
        }
        pump();
        return row;
      },
      wait(n) {
        if (failure) return Promise.resolve(false);
        if (done.has(n)) return Promise.resolve(true);
        return new Promise((resolve) => {
          waiter = { n, resolve };
        });
      },
      stop() {
        plan = null;
        done.clear();
        if (waiter) {
          const w = waiter;
          waiter = null;
          w.resolve(false);
        }
      },
    };
    for (let i = 0; i < count && !failure; ++i) {
      let worker;
      try {
        worker = new Worker('row_worker.js');
      } catch (e) {
        fail('this browser does not let the page start them (' + e.message + ')');
        break;
      }
      const w = { worker, ready: false, inflight: 0 };
      worker.onmessage = (e) => delivered(w, e.data);
      worker.onerror = (e) => {
        e.preventDefault();
        fail('a worker failed (' + (e.message || 'it could not be loaded') + ')');
      };
      pool.push(w);
    }
    if (failure) startedAll();
    return rows;
  }

  window.TorbanixPage = Object.assign(window.TorbanixPage || {}, { makeRowWorkers });
})();
