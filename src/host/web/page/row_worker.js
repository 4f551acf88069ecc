// One Web Worker of the page: its own instance of the kernel
// (torbanix-rows.js, row_worker.cpp), which computes the rows the page sends
// it, one message a row, and sends each back as colour indices.
'use strict';

importScripts('torbanix-rows.js');

TorbanixRows().then((kernel) => {
  const row = kernel.cwrap('row_worker_row', 'number',
    ['number', 'number', 'number', 'number', 'number', 'number', 'number', 'number', 'number',
      'number']);
  self.onmessage = (e) => {
    const job = e.data;  // {plan, n, j, view: [x_lo, y_lo, dx, dy, half_h, p, iterations], k_begin, width}
    const v = job.view;
    const at = row(v[0], v[1], v[2], v[3], v[4], v[5], v[6], job.j, job.k_begin, job.width);
    const indices = kernel.HEAP16.slice(at >> 1, (at >> 1) + job.width);
    self.postMessage({ plan: job.plan, n: job.n, indices }, [indices.buffer]);
  };
  self.postMessage({ ready: true });
}, (error) => {
  self.postMessage({ failed: String(error) });
});
