// The web explorer: the map on the page's canvas, moved with the mouse, one
// finger (pan) or two (pinch), and the keys of the window's explorer. While
// the view moves the picture is the last one resampled at once, then coarse
// blocks, then exact rows in passes from coarse to fine, computed by the row
// workers (row_worker.js); once every row is in, the picture is coloured by
// the same code as `torbanix render` (torbanix-explore.wasm), so a picture
// left standing is render's. The view lives in the address
// (#cx=...&cy=...&w=...&h=...&p=...&it=...&s=e) and every move is a step of
// the page's history, so Back undoes it and a link reopens it.
'use strict';

(async function () {
  const SCHEMES = 'eabcd';  // the letters in the order of the scheme numbers
  const BLOCK = 8;          // the coarse blocks' side
  const ROWS_PER_WORKER = 2;
  const FINE_STEP = 1e-4;
  const STEP = 1e-2;

  const canvas = document.getElementById('picture');
  const statusBar = document.getElementById('status');
  const controls = document.getElementById('controls');
  const context = canvas.getContext('2d');
  const wasm = await TorbanixExplore();
  const numbersAt = wasm._explore_numbers() >> 3;
  const numbers = () => wasm.HEAPF64.subarray(numbersAt, numbersAt + 16);

  // ---- the view and its limits (src/explore/view.cpp) ----
  const DEFAULT = { cx: 3, cy: 2.25, sx: 6, sy: 4.5, h: 0.5, p: 0.5, it: 256, s: 0 };
  let view = Object.assign({}, DEFAULT);
  let width = 0, height = 0;
  let note = '';

  function keepInside(v) {
    const n = numbers();
    n[0] = v.cx; n[1] = v.cy; n[2] = v.sx; n[3] = v.sy;
    const limit = wasm._explore_keep_inside(width, height);
    const m = numbers();
    v.cx = m[0]; v.cy = m[1]; v.sx = m[2]; v.sy = m[3];
    return wasm.UTF8ToString(wasm._explore_limit_text(limit));
  }

  // {xmin, xmax, ymin, ymax, setup: [x_lo, y_lo, dx, dy, half_h, p, iterations]}
  function drawn(v) {
    const n = numbers();
    n[0] = v.cx; n[1] = v.cy; n[2] = v.sx; n[3] = v.sy;
    wasm._explore_drawn(width, height, v.h, v.p, v.it);
    const m = numbers();
    return { xmin: m[4], xmax: m[5], ymin: m[6], ymax: m[7], setup: Array.from(m.subarray(8, 15)) };
  }

  function decimal(x) {
    return wasm.UTF8ToString(wasm._explore_decimal(x));
  }

  function planePoint(v, px, py) {
    const d = drawn(v);
    return { x: d.xmin + px * (d.xmax - d.xmin) / width, y: d.ymax - py * (d.ymax - d.ymin) / height };
  }

  // ---- the address and the history ----
  function hashOf(v) {
    const d = drawn(v);
    return '#cx=' + decimal((d.xmin + d.xmax) / 2) + '&cy=' + decimal((d.ymin + d.ymax) / 2) +
      '&w=' + decimal(d.xmax - d.xmin) + '&h=' + decimal(v.h) + '&p=' + decimal(v.p) +
      '&it=' + v.it + '&s=' + SCHEMES[v.s];
  }

  // The view of an address; values that are missing or outside the limits
  // are the default's, and the status says which.
  function viewOfHash(hash) {
    const fields = new URLSearchParams(hash.replace(/^#/, ''));
    const v = Object.assign({}, DEFAULT);
    const wrong = [];
    const real = (name, ok) => {
      if (!fields.has(name)) return null;
      const x = Number(fields.get(name));
      if (fields.get(name).trim() === '' || !Number.isFinite(x) || !ok(x)) {
        wrong.push(name);
        return null;
      }
      return x;
    };
    const cx = real('cx', (x) => Math.abs(x) <= 8);
    const cy = real('cy', (x) => Math.abs(x) <= 6);
    const w = real('w', (x) => x > 0 && x <= 16);
    const h = real('h', (x) => x > 0 && x < 1);
    const p = real('p', (x) => x > 0 && x < 1);
    const it = real('it', (x) => Number.isInteger(x) && x >= 1 && x <= 2048);
    if (cx !== null) v.cx = cx;
    if (cy !== null) v.cy = cy;
    if (w !== null) {
      v.sx = w;
      v.sy = w * height / width;
    }
    if (h !== null) v.h = h;
    if (p !== null) v.p = p;
    if (it !== null) v.it = it;
    if (fields.has('s')) {
      const s = SCHEMES.indexOf(fields.get('s'));
      if (s < 0) wrong.push('s');
      else v.s = s;
    }
    return { view: v, wrong };
  }

  function move(next, record) {
    note = keepInside(next);
    if (JSON.stringify(next) === JSON.stringify(view)) {
      showStatus();
      return;
    }
    view = next;
    if (record) history.pushState(view, '', hashOf(view));
    else history.replaceState(view, '', hashOf(view));
    start();
  }

  window.addEventListener('popstate', (e) => {
    const v = e.state ? Object.assign({}, e.state) : viewOfHash(location.hash).view;
    note = keepInside(v);
    view = v;
    start();
  });

  // ---- the workers and the frame job ----
  const workers = [];
  let jobId = 0;
  let job = null;
  let display = null;       // the ImageData shown
  let shownView = null;     // the corners display holds
  let colours = null;       // Uint8Array(837 * 3) of the scheme in hand
  let coloursScheme = -1;
  let dirty = false;

  function startWorkers() {
    const count = Math.max(1, Math.min(16, navigator.hardwareConcurrency || 4));
    for (let i = 0; i < count; ++i) {
      const w = { worker: new Worker('row_worker.js'), ready: false, inflight: 0 };
      w.worker.onmessage = (e) => delivered(w, e.data);
      w.worker.onerror = (e) => {
        e.preventDefault();
        note = 'a row worker failed (' + (e.message || 'it could not be loaded') + ')';
        showStatus();
      };
      workers.push(w);
    }
  }

  function schemeColours(s) {
    if (coloursScheme === s) return colours;
    const at = wasm._malloc(837 * 3);
    wasm._explore_colours_alone(s, at);
    colours = wasm.HEAPU8.slice(at, at + 837 * 3);
    wasm._free(at);
    coloursScheme = s;
    return colours;
  }

  function makeJob(v) {
    const d = drawn(v);
    const coarseWidth = Math.ceil(width / BLOCK);
    const coarseHeight = Math.ceil(height / BLOCK);
    const coarse = d.setup.slice();
    coarse[2] *= BLOCK;
    coarse[3] *= BLOCK;
    const order = [];
    const stride = [];
    for (let s = BLOCK; s >= 1; s /= 2) {
      for (let y = 0; y < height; y += s) {
        if (s < BLOCK && y % (2 * s) === 0) continue;
        order.push(y);
        stride.push(s);
      }
    }
    return {
      id: ++jobId, view: Object.assign({}, v), corners: d, width, height, coarse, coarseWidth,
      coarseHeight, order, stride, tasks: coarseHeight + height, sent: 0, done: 0,
      exact: new Int16Array(width * height), quality: new Uint8Array(height),
      started: performance.now(), seconds: 0, standing: false,
    };
  }

  function pump() {
    if (!job) return;
    for (let free = true; free && job.sent < job.tasks;) {
      free = false;
      for (const w of workers) {
        if (!w.ready || w.inflight >= ROWS_PER_WORKER || job.sent >= job.tasks) continue;
        free = true;
        w.inflight += 1;
        const t = job.sent++;
        if (t < job.coarseHeight) {
          w.worker.postMessage({ plan: job.id, n: t, j: t, view: job.coarse, k_begin: 0,
            width: job.coarseWidth });
        } else {
          const y = job.order[t - job.coarseHeight];
          w.worker.postMessage({ plan: job.id, n: t, j: job.height - 1 - y, view: job.corners.setup,
            k_begin: 0, width: job.width });
        }
      }
    }
  }

  function paintRow(y, indices, source) {
    const c = colours;
    const data = display.data;
    let o = y * width * 4;
    for (let x = 0; x < width; ++x, o += 4) {
      const i = indices[source(x)] * 3;
      data[o] = c[i];
      data[o + 1] = c[i + 1];
      data[o + 2] = c[i + 2];
      data[o + 3] = 255;
    }
  }

  function delivered(w, message) {
    if (message.ready) {
      w.ready = true;
      pump();
      return;
    }
    if (message.failed) {
      note = 'the row workers cannot start (' + message.failed + ')';
      showStatus();
      return;
    }
    w.inflight -= 1;
    if (job && message.plan === job.id) {
      const t = message.n;
      const indices = message.indices;
      if (t < job.coarseHeight) {
        for (let j = t * BLOCK; j < Math.min(height, (t + 1) * BLOCK); ++j) {
          const y = height - 1 - j;
          if (job.quality[y] >= 1) continue;
          paintRow(y, indices, (x) => Math.floor(x / BLOCK));
          job.quality[y] = 1;
        }
      } else {
        const n = t - job.coarseHeight;
        const y = job.order[n];
        const s = job.stride[n];
        job.exact.set(indices, y * width);
        paintRow(y, indices, (x) => x);
        job.quality[y] = 5;
        const q = s >= 8 ? 2 : s >= 4 ? 3 : 4;
        for (let below = y + 1; below < Math.min(height, y + s); ++below) {
          if (job.quality[below] >= q) continue;
          paintRow(below, indices, (x) => x);
          job.quality[below] = q;
        }
      }
      job.done += 1;
      if (job.done === job.tasks) finish();
      dirty = true;
    }
    pump();
  }

  // Every row in: the picture as render colours it.
  function finish() {
    const n = width * height;
    const indicesAt = wasm._malloc(n * 2);
    const rgbaAt = wasm._malloc(n * 4);
    wasm.HEAP16.set(job.exact, indicesAt >> 1);
    wasm._explore_colour_picture(job.view.s, width, height, indicesAt, rgbaAt);
    display.data.set(wasm.HEAPU8.subarray(rgbaAt, rgbaAt + n * 4));
    wasm._free(indicesAt);
    wasm._free(rgbaAt);
    job.seconds = (performance.now() - job.started) / 1000;
    job.standing = true;
    showStatus();
    if (savePending) save();
  }

  // The picture in hand moved to the new view (nearest pixel), at once.
  function resample(old, was, size) {
    const next = context.createImageData(width, height);
    if (old && was) {
      const d = drawn(view);
      const oldDx = (was.xmax - was.xmin) / size.width;
      const oldDy = (was.ymax - was.ymin) / size.height;
      const dx = (d.xmax - d.xmin) / width;
      const dy = (d.ymax - d.ymin) / height;
      const column = new Int32Array(width);
      for (let x = 0; x < width; ++x) {
        const at = Math.floor((d.xmin + (x + 0.5) * dx - was.xmin) / oldDx);
        column[x] = at >= 0 && at < size.width ? at : -1;
      }
      for (let y = 0; y < height; ++y) {
        const from = Math.floor((was.ymax - (d.ymax - (y + 0.5) * dy)) / oldDy);
        if (from < 0 || from >= size.height) continue;
        for (let x = 0; x < width; ++x) {
          if (column[x] < 0) continue;
          const i = (from * size.width + column[x]) * 4;
          const o = (y * width + x) * 4;
          next.data[o] = old.data[i];
          next.data[o + 1] = old.data[i + 1];
          next.data[o + 2] = old.data[i + 2];
        }
      }
    }
    for (let o = 3; o < next.data.length; o += 4) next.data[o] = 255;
    return next;
  }

  function start() {
    schemeColours(view.s);
    display = resample(display, shownView, { width: display ? display.width : 0,
      height: display ? display.height : 0 });
    shownView = drawn(view);
    job = makeJob(view);
    dirty = true;
    showStatus();
    pump();
  }

  function frame() {
    if (dirty && display) {
      context.putImageData(display, 0, 0);
      dirty = false;
      showStatus();
    }
    requestAnimationFrame(frame);
  }

  // ---- the status line and the controls ----
  function renderCommand(output) {
    const d = drawn(view);
    return 'torbanix render --xmin=' + decimal(d.xmin) + ' --xmax=' + decimal(d.xmax) +
      ' --ymin=' + decimal(d.ymin) + ' --ymax=' + decimal(d.ymax) + ' --h=' + decimal(view.h) +
      ' --p=' + decimal(view.p) + ' --iterations=' + view.it + ' --size=' + width + 'x' + height +
      ' --scheme=' + SCHEMES[view.s] + ' --output=' + output;
  }

  function showStatus() {
    const d = drawn(view);
    const w = d.xmax - d.xmin;
    const decimals = Math.min(16, Math.max(3, Math.ceil(-Math.log10(w)) + 3));
    let line = 'centre ' + ((d.xmin + d.xmax) / 2).toFixed(decimals) + ', ' +
      ((d.ymin + d.ymax) / 2).toFixed(decimals) + '  width ' + Number(w.toPrecision(6)) +
      '  h ' + decimal(view.h) + '  p ' + decimal(view.p) + '  iterations ' + view.it +
      '  scheme ' + SCHEMES[view.s];
    line += job && job.standing ? '  exact in ' + job.seconds.toFixed(3) + ' s' : '  computing';
    if (note) line += '  - ' + note;
    statusBar.textContent = line;
    if (controls.hidden) return;
    document.getElementById('in-h').value = view.h;
    document.getElementById('in-p').value = view.p;
    document.getElementById('in-it').value = view.it;
    document.getElementById('in-s').value = SCHEMES[view.s];
    document.getElementById('command').textContent = renderCommand(lastSaved || 'torbanix-explore.png');
  }

  function toggleControls() {
    controls.hidden = !controls.hidden;
    showStatus();
  }

  // ---- saving ----
  let savePending = false;
  let lastSaved = null;
  const savedNames = new Set();

  function savedName() {
    const t = new Date();
    const two = (n) => String(n).padStart(2, '0');
    const stamp = t.getFullYear() + two(t.getMonth() + 1) + two(t.getDate()) + '-' +
      two(t.getHours()) + two(t.getMinutes()) + two(t.getSeconds());
    let name = 'torbanix-explore-' + stamp + '.png';
    for (let n = 2; savedNames.has(name); ++n) name = 'torbanix-explore-' + stamp + '-' + n + '.png';
    savedNames.add(name);
    return name;
  }

  function save() {
    if (!job || !job.standing) {
      savePending = true;
      note = 'saving when the picture is exact';
      showStatus();
      return;
    }
    savePending = false;
    const d = job.corners;
    const v = job.view;
    const texts = [['xmin', decimal(d.xmin)], ['xmax', decimal(d.xmax)], ['ymin', decimal(d.ymin)],
      ['ymax', decimal(d.ymax)], ['h', decimal(v.h)], ['p', decimal(v.p)],
      ['iterations', String(v.it)], ['scheme', SCHEMES[v.s]], ['size', width + 'x' + height],
      ['kernel', 'portable'], ['Software', 'torbanix explore (web)']];
    const png = TorbanixExplorePng.encodePng(width, height, display.data, texts);
    const name = savedName();
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    lastSaved = name;
    note = 'saved ' + name;
    console.log(renderCommand(name));
    showStatus();
  }

  // ---- moves ----
  function zoomAt(px, py, notches, record) {
    const at = planePoint(view, px, py);
    const next = Object.assign({}, view);
    const factor = Math.pow(2, -notches / 4);
    next.sx *= factor;
    next.sy *= factor;
    const d = drawn(next);
    next.cx = at.x - (px / width - 0.5) * (d.xmax - d.xmin);
    next.cy = at.y + (py / height - 0.5) * (d.ymax - d.ymin);
    move(next, record);
  }

  function pan(dx, dy, record) {
    const d = drawn(view);
    const next = Object.assign({}, view);
    next.cx -= dx * (d.xmax - d.xmin) / width;
    next.cy += dy * (d.ymax - d.ymin) / height;
    move(next, record);
  }

  function stepped(value, direction, fine) {
    const units = Math.round((value + direction * (fine ? FINE_STEP : STEP)) * 1e4);
    const next = units / 1e4;
    return next > 0 && next < 1 ? next : null;
  }

  function setField(name, value) {
    const next = Object.assign({}, view);
    next[name] = value;
    move(next, true);
  }

  function step(name, direction, fine) {
    const value = stepped(view[name], direction, fine);
    if (value === null) {
      note = name + ' stays between 0 and 1';
      showStatus();
      return;
    }
    setField(name, value);
  }

  // Canvas pixels of a point of the page.
  function toPicture(clientX, clientY) {
    const r = canvas.getBoundingClientRect();
    return [(clientX - r.left) * width / r.width, (clientY - r.top) * height / r.height];
  }

  let wheelAt = 0;
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    const notches = e.deltaMode === 0 ? -e.deltaY / 100 : -e.deltaY / 3;
    if (!notches) return;
    const [px, py] = toPicture(e.clientX, e.clientY);
    zoomAt(px, py, notches, e.timeStamp - wheelAt > 400);
    wheelAt = e.timeStamp;
  }, { passive: false });

  // The mouse: the left button pans, the right draws a box to zoom into.
  let mouse = null;
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  canvas.addEventListener('pointerdown', (e) => {
    if (e.pointerType !== 'mouse') return;
    canvas.setPointerCapture(e.pointerId);
    mouse = { button: e.button, at: toPicture(e.clientX, e.clientY), from: toPicture(e.clientX, e.clientY), moved: false };
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!mouse || e.pointerType !== 'mouse') return;
    const now = toPicture(e.clientX, e.clientY);
    if (mouse.button === 0) {
      pan(now[0] - mouse.at[0], now[1] - mouse.at[1], !mouse.moved);
      mouse.moved = true;
    }
    mouse.at = now;
  });
  canvas.addEventListener('pointerup', (e) => {
    if (!mouse || e.pointerType !== 'mouse') return;
    const now = toPicture(e.clientX, e.clientY);
    if (mouse.button === 2) {
      const [x0, y0] = mouse.from;
      if (Math.abs(now[0] - x0) >= 4 && Math.abs(now[1] - y0) >= 4) {
        const a = planePoint(view, Math.min(x0, now[0]), Math.min(y0, now[1]));
        const b = planePoint(view, Math.max(x0, now[0]), Math.max(y0, now[1]));
        move(Object.assign({}, view, { cx: (a.x + b.x) / 2, cy: (a.y + b.y) / 2, sx: b.x - a.x,
          sy: a.y - b.y }), true);
      }
    }
    mouse = null;
  });

  // Fingers: one pans, two pinch (zoom about their middle, and pan with it).
  // A gesture is one step of the history.
  let touches = null;
  let gestureMoved = false;
  function touchPoints(e) {
    return [...e.touches].map((t) => toPicture(t.clientX, t.clientY));
  }
  canvas.addEventListener('touchstart', (e) => {
    e.preventDefault();
    if (!touches) gestureMoved = false;
    touches = touchPoints(e);
  }, { passive: false });
  canvas.addEventListener('touchmove', (e) => {
    e.preventDefault();
    const now = touchPoints(e);
    if (!touches || now.length !== touches.length) {
      touches = now;
      return;
    }
    if (now.length === 1) {
      pan(now[0][0] - touches[0][0], now[0][1] - touches[0][1], !gestureMoved);
    } else if (now.length >= 2) {
      const mid = (p) => [(p[0][0] + p[1][0]) / 2, (p[0][1] + p[1][1]) / 2];
      const dist = (p) => Math.hypot(p[0][0] - p[1][0], p[0][1] - p[1][1]);
      const m0 = mid(touches), m1 = mid(now);
      if (dist(touches) > 0 && dist(now) > 0) {
        zoomAt(m0[0], m0[1], 4 * Math.log2(dist(now) / dist(touches)), !gestureMoved);
        gestureMoved = true;
      }
      pan(m1[0] - m0[0], m1[1] - m0[1], !gestureMoved);
    }
    gestureMoved = true;
    touches = now;
  }, { passive: false });
  const touchEnded = (e) => {
    e.preventDefault();
    touches = e.touches.length ? touchPoints(e) : null;
  };
  canvas.addEventListener('touchend', touchEnded, { passive: false });
  canvas.addEventListener('touchcancel', touchEnded, { passive: false });

  // A tap (or a click) on the status line opens the controls.
  statusBar.addEventListener('touchend', (e) => {
    e.preventDefault();
    toggleControls();
  });
  statusBar.addEventListener('click', toggleControls);

  document.getElementById('in-h').addEventListener('change', (e) => {
    const x = Number(e.target.value);
    if (x > 0 && x < 1) setField('h', x);
    else showStatus();
  });
  document.getElementById('in-p').addEventListener('change', (e) => {
    const x = Number(e.target.value);
    if (x > 0 && x < 1) setField('p', x);
    else showStatus();
  });
  document.getElementById('in-it').addEventListener('change', (e) => {
    const x = Number(e.target.value);
    if (Number.isInteger(x) && x >= 1 && x <= 2048) setField('it', x);
    else showStatus();
  });
  document.getElementById('in-s').addEventListener('change', (e) => setField('s', SCHEMES.indexOf(e.target.value)));
  document.getElementById('undo').addEventListener('click', () => history.back());
  document.getElementById('redo').addEventListener('click', () => history.forward());
  document.getElementById('home').addEventListener('click', () => move(Object.assign({}, view,
    { cx: DEFAULT.cx, cy: DEFAULT.cy, sx: DEFAULT.sx, sy: DEFAULT.sy }), true));
  document.getElementById('save').addEventListener('click', save);

  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement || e.target instanceof HTMLSelectElement) return;
    const fine = e.ctrlKey;
    const k = e.key;
    let handled = true;
    if (k === 'ArrowLeft') pan(width / 8, 0, true);
    else if (k === 'ArrowRight') pan(-width / 8, 0, true);
    else if (k === 'ArrowUp') pan(0, height / 8, true);
    else if (k === 'ArrowDown') pan(0, -height / 8, true);
    else if (k === 'Home') document.getElementById('home').click();
    else if (k === 'Backspace') (e.shiftKey ? history.forward() : history.back());
    else if (k === 'h' || k === 'H') step('h', k === 'H' || e.shiftKey ? 1 : -1, fine);
    else if (k === 'p' || k === 'P') step('p', k === 'P' || e.shiftKey ? 1 : -1, fine);
    else if (k === '[') setField('it', Math.max(1, Math.floor(view.it / 2)));
    else if (k === ']') setField('it', Math.min(2048, view.it * 2));
    else if (k === '+' || k === '=') zoomAt(width / 2, height / 2, 1, true);
    else if (k === '-') zoomAt(width / 2, height / 2, -1, true);
    else if (k === 's') save();
    else if (k === 'i') statusBar.hidden = !statusBar.hidden;
    else if (k.length === 1 && SCHEMES.includes(k) && !fine) setField('s', SCHEMES.indexOf(k));
    else handled = false;
    if (handled) e.preventDefault();
  });

  // ---- the canvas's size: the picture at the page's own pixels ----
  function fit() {
    const r = canvas.getBoundingClientRect();
    const scale = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(r.width * scale));
    const h = Math.max(1, Math.round(r.height * scale));
    if (w === width && h === height) return false;
    width = w;
    height = h;
    canvas.width = w;
    canvas.height = h;
    note = keepInside(view);
    return true;
  }
  window.addEventListener('resize', () => {
    if (fit()) {
      history.replaceState(view, '', hashOf(view));
      start();
    }
  });

  fit();
  const opened = viewOfHash(location.hash);
  view = opened.view;
  note = keepInside(view);
  if (opened.wrong.length) note = 'the address\'s ' + opened.wrong.join(', ') + ' did not fit the limits; the default is used';
  history.replaceState(view, '', hashOf(view));
  startWorkers();
  start();
  requestAnimationFrame(frame);

  // For the page's tests: the view, whether the picture stands, the
  // picture's pixels.
  window.torbanixExplore = {
    standing: () => !!(job && job.standing),
    view: () => Object.assign({ hash: location.hash, width, height }, drawn(view)),
    status: () => statusBar.textContent,
    command: (output) => renderCommand(output),
  };
})();
