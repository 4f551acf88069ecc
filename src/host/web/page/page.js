// The page around the program: the canvas it draws on, the keys it reads,
// the speaker, the snapshots kept in the browser's storage, full screen.
// torbanix.js (the program, the machine and the browser host) calls the
// functions of `page` below; nothing else on the page talks to it.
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

  const query = new URLSearchParams(location.search);
  const args = [];
  if (query.has('adapter')) {
    args.push('--adapter=' + query.get('adapter'));
    document.getElementById('adapter').textContent = query.get('adapter');
  }
  for (const fault of query.getAll('fault')) args.push('--fault=' + fault);

  // ---- the screen: 4:3, as large as fits, sharp ----------------------------
  function fitScreen() {
    const w = stage.clientWidth;
    const h = stage.clientHeight;
    let cw = w;
    let ch = Math.floor((w * 3) / 4);
    if (ch > h) {
      ch = h;
      cw = Math.floor((h * 4) / 3);
    }
    canvas.style.width = cw + 'px';
    canvas.style.height = ch + 'px';
  }
  window.addEventListener('resize', fitScreen);
  document.addEventListener('fullscreenchange', fitScreen);
  fitScreen();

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

  document.addEventListener('keydown', (e) => {
    startAudio();
    if (e.altKey && e.key === 'Enter') {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (page.exitStatus !== null || e.isComposing) return;
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    const named = NAMED_KEYS.has(e.key);
    if (!named && [...e.key].length !== 1) return;  // Shift, Control, ...
    // The browser's own shortcuts (Ctrl+R, Ctrl+W, ...) stay the browser's.
    if (!(e.ctrlKey || e.metaKey) || named) e.preventDefault();
    page.keys.push({ key: e.key, ctrl: e.ctrlKey && !altGraph, alt: e.altKey && !altGraph });
    page.wakeUp();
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
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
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

    exit(status) {
      this.exitStatus = status;
      this.waiting = false;
      speakerHz = 0;
      applyTone();
      statusLine.textContent = 'The program ended (exit status ' + status + ').';
      restartButton.hidden = false;
    },
  };
  window.torbanix = page;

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
        FS.syncfs(true, (err) => {
          if (err) note('The browser\'s storage could not be read (' + err + ').');
          page.storageLoaded = true;
          page.filesChanged();
          Module.removeRunDependency('snapshots');
        });
      },
    ],
    onRuntimeInitialized: () => {
      statusLine.textContent = 'Running. Type on the page as on the PC.';
    },
    onAbort: (what) => {
      statusLine.textContent = 'The program failed: ' + what;
    },
  };
})();
