// The page around the program: the canvas it draws on, the keys it reads
// (the keyboard, the key bar, the phone's keyboard, a tap), the speaker, the
// snapshots kept in the browser's storage, full screen, the status line with
// the progress of a picture, and the row workers (rows.js). torbanix.js (the
// program, the machine and the browser host) calls the functions of `page`
// below; nothing else on the page talks to it.
'use strict';

(function () {
  const SNAPSHOT_FOLDER = '/snapshots';
  const SNAPSHOT_NAME = /^torban\d\d\.tga$/;
  const SPEAKER_VOLUME = 0.06;

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const statusLine = document.getElementById('status');
  const messages = document.getElementById('messages');
  const snapshotList = document.getElementById('snapshots');
  const fullscreenButton = document.getElementById('fullscreen');
  const restartButton = document.getElementById('restart');

  // ---- the address's parameters -------------------------------------------------
  // ?adapter=PROFILE (checked by the program, which names the profiles when
  // it knows none of that name), ?workers=N, ?fault=NAME for the tests.
  const MAX_WORKERS = 16;
  const query = new URLSearchParams(location.search);
  const args = [];
  const addressProblems = [];
  if (query.has('adapter')) {
    args.push('--adapter=' + query.get('adapter'));
    document.getElementById('adapter').textContent = query.get('adapter');
  }
  for (const fault of query.getAll('fault')) args.push('--fault=' + fault);
  let workerCount = Math.min(navigator.hardwareConcurrency || 1, MAX_WORKERS);
  if (query.has('workers')) {
    const asked = query.get('workers');
    if (/^\d{1,3}$/.test(asked) && Number(asked) <= MAX_WORKERS) {
      workerCount = Number(asked);
    } else {
      addressProblems.push('The address asks for ?workers=' + asked + ', which is not a number ' +
        'of workers from 0 to ' + MAX_WORKERS + '. The page uses ' + workerCount +
        ' (one per core of this device); ?workers=0 computes on the page\'s one thread.');
    }
  }

  // ---- the screen: 4:3, as large as fits, sharp, never unreadably small ----
  const fitHint = document.getElementById('fit-hint');
  const narrow = window.matchMedia('(max-width: 720px)');
  // The least width of the screen, in CSS pixels per screen pixel: every
  // screen pixel at least one device pixel (no column of a glyph dropped)
  // and the 8x16 text cells at least 6x12 CSS pixels.
  function readableScale() {
    return Math.max(0.75, 1 / (window.devicePixelRatio || 1));
  }

  function fitScreen() {
    const w = stage.clientWidth;
    // Below the controls on a narrow screen, the screen takes at most about
    // two thirds of the height.
    const h = narrow.matches && !document.fullscreenElement
      ? Math.max(200, Math.floor(window.innerHeight * 0.62)) : stage.clientHeight;
    let cw = w;
    let ch = Math.floor((w * 3) / 4);
    if (ch > h) {
      ch = h;
      cw = Math.floor((h * 4) / 3);
    }
    const least = Math.ceil(640 * readableScale());
    const tooSmall = cw < least;
    if (tooSmall) {
      cw = least;
      ch = Math.floor((least * 3) / 4);
    }
    canvas.style.width = cw + 'px';
    canvas.style.height = ch + 'px';
    fitHint.hidden = !tooSmall;
    if (tooSmall) {
      fitHint.textContent = window.innerHeight > window.innerWidth
        ? 'Turn the device sideways for the whole screen, or scroll it.'
        : 'The screen is larger than the page here: scroll it to see all of it.';
    }
    page.scale = cw / 640;
  }
  window.addEventListener('resize', fitScreen);
  document.addEventListener('fullscreenchange', fitScreen);

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }
  fullscreenButton.addEventListener('click', () => {
    fullscreenButton.blur();
    toggleFullscreen();
  });
  restartButton.addEventListener('click', () => location.reload());

  // ---- the speaker: a square wave, from the first key on -------------------
  let audio = null;  // {context, oscillator, gain}
  let speakerHz = 0;

  function applyTone() {
    if (!audio) return;
    const t = audio.context.currentTime;
    if (speakerHz > 0) audio.oscillator.frequency.setValueAtTime(speakerHz, t);
    audio.gain.gain.setValueAtTime(speakerHz > 0 ? SPEAKER_VOLUME : 0, t);
  }

  // Browsers let a page sound only after a person did something on it.
  function startAudio() {
    if (audio || typeof AudioContext === 'undefined') return;
    try {
      const ctx = new AudioContext();
      const oscillator = ctx.createOscillator();
      oscillator.type = 'square';
      const gain = ctx.createGain();
      gain.gain.value = 0;
      oscillator.connect(gain).connect(ctx.destination);
      oscillator.start();
      audio = { context: ctx, oscillator, gain };
      applyTone();
    } catch (e) {
      audio = null;
    }
  }

  // ---- keys ------------------------------------------------------------------
  // The names the program takes besides single characters (see web_keys.cpp).
  const NAMED_KEYS = new Set(['Enter', 'Escape', 'Tab', 'Backspace', 'ArrowUp', 'ArrowDown',
    'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete',
    'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10']);

  function pressKey(key, ctrl, alt) {
    startAudio();
    if (page.exitStatus !== null) return;
    page.keys.push({ key, ctrl: !!ctrl, alt: !!alt });
    page.wakeUp();
  }

  const typing = document.getElementById('typing');

  document.addEventListener('keydown', (e) => {
    startAudio();
    if (e.altKey && e.key === 'Enter') {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    // F12 or PrintScreen saves the screen, as in the window; not a key of
    // the program's.
    if (e.key === 'F12' || e.key === 'PrintScreen') {
      e.preventDefault();
      if (!e.repeat) saveScreenshot();
      return;
    }
    if (page.exitStatus !== null || e.isComposing) return;
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    const named = NAMED_KEYS.has(e.key);
    if (!named && [...e.key].length !== 1) return;  // Shift, Control, ...
    // Characters typed into the text field come as its input (below).
    if (e.target === typing && !named) return;
    // The browser's own shortcuts (Ctrl+R, Ctrl+W, ...) stay the browser's.
    if (!(e.ctrlKey || e.metaKey) || named) e.preventDefault();
    pressKey(e.key, e.ctrlKey && !altGraph, e.altKey && !altGraph);
  });

  // The key bar: one key a tap. A tap keeps the focus where it was, so the
  // phone's keyboard stays up while the bar is used beside it.
  for (const button of document.querySelectorAll('#keybar button')) {
    button.addEventListener('pointerdown', (e) => e.preventDefault());
    button.addEventListener('click', () => pressKey(button.dataset.key));
  }

  // The phone's keyboard: its text arrives as input to the field, seldom as
  // key events. The field always holds two blanks, so that Backspace has
  // something to delete; what is typed after them is taken as keys, and the
  // field is set back.
  const TYPING_REST = '  ';
  function takeTyped() {
    const text = typing.value;
    if (text.length < TYPING_REST.length) {
      for (let i = text.length; i < TYPING_REST.length; ++i) pressKey('Backspace');
    } else {
      for (const c of text.slice(TYPING_REST.length)) pressKey(c === '\n' ? 'Enter' : c);
    }
    typing.value = TYPING_REST;
    typing.setSelectionRange(TYPING_REST.length, TYPING_REST.length);
  }
  typing.value = TYPING_REST;
  typing.addEventListener('input', (e) => {
    if (!e.isComposing) takeTyped();
  });
  typing.addEventListener('compositionend', takeTyped);
  typing.addEventListener('focus', () => {
    typing.setSelectionRange(TYPING_REST.length, TYPING_REST.length);
  });

  // A tap on the screen is Enter: it goes on wherever the program waits for
  // any key, and accepts a field or the question where it asks one.
  canvas.addEventListener('click', (e) => {
    if (e.pointerType !== 'mouse') pressKey('Enter');
  });

  // ---- snapshots in the browser's storage -------------------------------------
  let listed = '';       // what the list shows: names, sizes and times
  let syncing = false;   // a save to IndexedDB is under way
  let syncAgain = false;
  const links = [];

  function snapshotFiles() {
    const FS = Module.FS;
    const files = [];
    for (const name of FS.readdir(SNAPSHOT_FOLDER)) {
      if (!SNAPSHOT_NAME.test(name)) continue;
      const stat = FS.stat(SNAPSHOT_FOLDER + '/' + name);
      if (FS.isFile(stat.mode)) files.push({ name, size: stat.size, time: +stat.mtime });
    }
    files.sort((a, b) => (a.name < b.name ? -1 : 1));
    return files;
  }

  function showSnapshots(files) {
    for (const url of links.splice(0)) URL.revokeObjectURL(url);
    snapshotList.textContent = '';
    if (files.length === 0) {
      const none = document.createElement('li');
      none.className = 'none';
      none.textContent = 'none yet';
      snapshotList.append(none);
    }
    for (const file of files) {
      const data = Module.FS.readFile(SNAPSHOT_FOLDER + '/' + file.name);
      const url = URL.createObjectURL(new Blob([data], { type: 'image/x-tga' }));
      links.push(url);
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = url;
      link.download = file.name;
      link.textContent = file.name;
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'delete';
      remove.textContent = 'Delete';
      remove.title = 'Delete ' + file.name + ' (the program may then use its name again)';
      remove.addEventListener('click', () => {
        remove.blur();
        deleteSnapshot(file.name);
      });
      const png = document.createElement('button');
      png.type = 'button';
      png.className = 'png';
      png.textContent = 'PNG';
      png.title = 'Download ' + file.name + ' as a PNG picture';
      png.addEventListener('click', () => {
        png.blur();
        downloadPng(file.name, data);
      });
      item.append(link, png, remove);
      snapshotList.append(item);
    }
  }

  function saveStorage() {
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    Module.FS.syncfs(false, (err) => {
      syncing = false;
      if (err) note('The snapshots could not be kept in the browser\'s storage (' + err + ').');
      if (syncAgain) {
        syncAgain = false;
        saveStorage();
      } else {
        page.storageSaves += 1;
      }
    });
  }

  // A snapshot (uncompressed 24-bit TARGA, blue first) as a PNG file.
  function downloadPng(name, tga) {
    const width = tga[12] | (tga[13] << 8);
    const height = tga[14] | (tga[15] << 8);
    const start = 18 + tga[0];
    if (tga[2] !== 2 || tga[16] !== 24 || width === 0 || height === 0 ||
        tga.length < start + width * height * 3) return;
    const topFirst = (tga[17] & 0x20) !== 0;
    const picture = document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    const g = picture.getContext('2d');
    const image = g.createImageData(width, height);
    for (let y = 0; y < height; ++y) {
      const row = topFirst ? y : height - 1 - y;
      for (let x = 0; x < width; ++x) {
        const from = start + 3 * (row * width + x);
        const to = 4 * (y * width + x);
        image.data[to] = tga[from + 2];
        image.data[to + 1] = tga[from + 1];
        image.data[to + 2] = tga[from];
        image.data[to + 3] = 255;
      }
    }
    g.putImageData(image, 0, 0);
    picture.toBlob((blob) => {
      const url = URL.createObjectURL(blob);
      const link = document.createElement('a');
      link.href = url;
      link.download = name.replace(/\.tga$/, '.png');
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 10000);
    }, 'image/png');
  }

  function deleteSnapshot(name) {
    try {
      Module.FS.unlink(SNAPSHOT_FOLDER + '/' + name);
    } catch (e) {
      // gone already
    }
    page.filesChanged();
  }

  function note(text) {
    messages.hidden = false;
    messages.textContent += text + '\n';
  }

  // ---- the status line: what runs, a picture's progress, where it is computed --
  const status = { state: 'Loading…', picture: '', compute: '', note: '' };
  function showStatus() {
    statusLine.textContent = [status.note || status.picture || status.state, status.compute]
      .filter((part) => part).join(' · ');
  }

  // A note (a screenshot saved) stands in the status line for a few seconds.
  let noteTimer = null;
  function noteInStatus(text) {
    status.note = text;
    showStatus();
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { status.note = ''; showStatus(); }, 4000);
  }

  // ---- screenshots: the screen as a PNG download, named as in the window ------
  function screenshotName(now) {
    const two = (n) => String(n).padStart(2, '0');
    return 'torbanix-' + now.getFullYear() + two(now.getMonth() + 1) + two(now.getDate()) + '-' +
      two(now.getHours()) + two(now.getMinutes()) + two(now.getSeconds()) + '.png';
  }
  function saveScreenshot() {
    const name = screenshotName(new Date());
    canvas.toBlob((blob) => {
      if (!blob) {
        noteInStatus('The screen could not be saved.');
        return;
      }
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
      noteInStatus('Screenshot saved as ' + name);
    }, 'image/png');
  }

  function seconds(ms) {
    const s = ms / 1000;
    if (s < 10) return s.toFixed(s < 1 ? 2 : 1) + ' s';
    if (s < 60) return Math.round(s) + ' s';
    return Math.floor(s / 60) + ' min ' + Math.round(s % 60) + ' s';
  }

  const rows = window.TorbanixPage.makeRowWorkers(workerCount);
  rows.onchange = () => {
    const ready = rows.workers();
    if (rows.failure()) {
      status.compute = 'one thread: ' + (workerCount === 0 ? 'no Web Workers asked for (?workers=0)'
        : 'the page could not use Web Workers, ' + rows.failure());
    } else {
      status.compute = ready + (ready === 1 ? ' Web Worker' : ' Web Workers');
    }
    showStatus();
  };
  rows.onchange();

  // While the program takes the rows of a picture (the thumbnails at the
  // start, the intro's picture and each picture of the form).
  const PROGRESS_INTERVAL_MS = 100;
  let picture = null;  // {rows, workers, started, done, shown}
  const progress = {
    start(total, workers) {
      picture = { rows: total, workers, started: performance.now(), done: 0, shown: 0 };
      status.picture = 'Drawing: 0 of ' + total + ' rows';
      showStatus();
    },
    row(done) {
      if (!picture) return;
      picture.done = done;
      const now = performance.now();
      if (now - picture.shown < PROGRESS_INTERVAL_MS) return;
      picture.shown = now;
      const elapsed = now - picture.started;
      status.picture = 'Drawing: ' + done + ' of ' + picture.rows + ' rows, about ' +
        seconds((elapsed * (picture.rows - done)) / done) + ' left';
      showStatus();
    },
    end() {
      if (!picture) return;
      const ms = performance.now() - picture.started;
      const p = picture;
      picture = null;
      status.picture = p.done === p.rows ? 'Drawn: ' + p.rows + ' rows in ' + seconds(ms)
        : 'Stopped after ' + p.done + ' of ' + p.rows + ' rows (' + seconds(ms) + ')';
      page.pictures.push({ rows: p.rows, done: p.done, ms, workers: p.workers });
      showStatus();
    },
  };

  // The address names a card the program does not have: the cards it has,
  // as addresses of this page.
  function explainAdapter(name, known) {
    messages.hidden = false;
    messages.textContent = 'The address asks for ?adapter=' + name + ', and the page has no ' +
      'emulated card of that name. The cards: ';
    known.forEach((card, i) => {
      const link = document.createElement('a');
      const address = new URLSearchParams(location.search);
      address.set('adapter', card);
      link.href = '?' + address.toString();
      link.textContent = card;
      messages.append(i === 0 ? '' : ', ', link);
    });
    messages.append('.\n');
  }

  // ---- what torbanix.js calls ---------------------------------------------------
  let wake = null;
  const channel = new MessageChannel();
  const yielded = [];
  channel.port1.onmessage = () => {
    const resolve = yielded.shift();
    if (resolve) resolve();
  };

  const page = {
    keys: [],            // pressed, not yet taken by the program
    events: [],          // the run as the headless host logs it: "<ms> <event>"
    tones: [],           // [performance.now(), Hz] each time the speaker changed
    waiting: false,      // the program waits for a key
    exitStatus: null,
    storageLoaded: false,  // the snapshots of earlier visits are in
    storageSaves: 0,     // saves to IndexedDB completed
    keysTaken: 0,        // keys the program took from the page
    pictures: [],        // {rows, done, ms, workers} of each picture drawn
    scale: 1,            // CSS pixels per screen pixel
    rows,
    progress,

    audioState() {
      return audio ? audio.context.state : 'not started';
    },
    storageBusy() {
      return syncing || syncAgain;
    },

    present(rgba, width, height) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      // A view of the program's memory, not a copy: putImageData copies it.
      const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
      context.putImageData(new ImageData(pixels, width, height), 0, 0);
    },

    // Resolves when a key is pressed or after timeoutMs (never for a
    // negative one); at once, after the browser's pending work, for 0.
    waitEvent(timeoutMs) {
      return new Promise((resolve) => {
        if (timeoutMs === 0 || this.keys.length > 0) {
          yielded.push(resolve);
          channel.port2.postMessage(0);
          return;
        }
        const timer = timeoutMs > 0 ? setTimeout(() => {
          wake = null;
          resolve();
        }, timeoutMs) : null;
        wake = () => {
          if (timer !== null) clearTimeout(timer);
          wake = null;
          resolve();
        };
      });
    },
    wakeUp() {
      if (wake) wake();
    },

    nextKey() {
      const key = this.keys.shift();
      if (!key) return null;
      this.keysTaken += 1;
      return key;
    },

    tone(hz) {
      speakerHz = hz;
      this.tones.push([performance.now(), hz]);
      applyTone();
    },

    event(ms, text) {
      this.events.push(ms + ' ' + text);
    },

    waitingForKey(waiting) {
      this.waiting = waiting;
    },

    stdout(text) {
      const lines = text.replace(/^(\r?\n)+|(\r?\n)+$/g, '');
      if (lines) note(lines);
    },

    filesChanged() {
      const files = snapshotFiles();
      const now = JSON.stringify(files);
      if (now === listed) return;
      listed = now;
      showSnapshots(files);
      saveStorage();
    },

    exit(code) {
      this.exitStatus = code;
      this.waiting = false;
      speakerHz = 0;
      applyTone();
      status.state = 'The program ended (exit status ' + code + ').';
      status.picture = '';
      showStatus();
      restartButton.hidden = false;
    },

    badAdapter(name, known) {
      explainAdapter(name, known.split(' '));
    },
  };
  window.torbanix = page;
  fitScreen();
  for (const problem of addressProblems) note(problem);

  window.Module = {
    arguments: args,
    page,
    print: (text) => note(text),
    printErr: (text) => note(text),
    preRun: [
      () => {
        // The program's current folder is kept in IndexedDB: snapshots
        // survive a reload.
        const FS = Module.FS;
        FS.mkdir(SNAPSHOT_FOLDER);
        FS.mount(FS.filesystems.IDBFS, {}, SNAPSHOT_FOLDER);
        FS.chdir(SNAPSHOT_FOLDER);
        Module.addRunDependency('snapshots');
        // The program starts once its workers did (or could not).
        Module.addRunDependency('workers');
        rows.started.then(() => Module.removeRunDependency('workers'));
        FS.syncfs(true, (err) => {
          if (err) note('The browser\'s storage could not be read (' + err + ').');
          page.storageLoaded = true;
          page.filesChanged();
          Module.removeRunDependency('snapshots');
        });
      },
    ],
    onRuntimeInitialized: () => {
      status.state = 'Running. Type on the page as on the PC.';
      showStatus();
    },
    onAbort: (what) => {
      status.state = 'The program failed: ' + what;
      status.picture = '';
      showStatus();
    },
  };
})();
