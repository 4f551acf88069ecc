// PNG files of the web explorer's pictures: 8-bit RGB, the parameters in
// text chunks as `torbanix render` writes them, the picture data in stored
// (uncompressed) deflate blocks, which every PNG reader takes.
'use strict';

(function () {
  const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes, crc = 0xffffffff) {
    for (let i = 0; i < bytes.length; ++i) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return crc;
  }

  function u32(n) {
    return [(n >>> 24) & 0xff, (n >>> 16) & 0xff, (n >>> 8) & 0xff, n & 0xff];
  }

  function chunk(type, data) {
    const head = new Uint8Array([...u32(data.length), ...[...type].map((c) => c.charCodeAt(0))]);
    const crc = crc32(data, crc32(head.subarray(4))) ^ 0xffffffff;
    const out = new Uint8Array(12 + data.length);
    out.set(head, 0);
    out.set(data, 8);
    out.set(u32(crc >>> 0), 8 + data.length);
    return out;
  }

  function latin1(text) {
    return Uint8Array.from([...text].map((c) => c.charCodeAt(0) & 0xff));
  }

  // The zlib stream of `raw` in stored blocks of at most 65535 bytes.
  function stored(raw) {
    const blocks = Math.max(1, Math.ceil(raw.length / 65535));
    const out = new Uint8Array(2 + raw.length + 5 * blocks + 4);
    out[0] = 0x78;
    out[1] = 0x01;
    let at = 2;
    for (let b = 0; b < blocks; ++b) {
      const start = b * 65535;
      const size = Math.min(65535, raw.length - start);
      out[at++] = b === blocks - 1 ? 1 : 0;
      out[at++] = size & 0xff;
      out[at++] = size >>> 8;
      out[at++] = ~size & 0xff;
      out[at++] = (~size >>> 8) & 0xff;
      out.set(raw.subarray(start, start + size), at);
      at += size;
    }
    let a = 1, s = 0;
    for (let i = 0; i < raw.length; ++i) {
      a = (a + raw[i]) % 65521;
      s = (s + a) % 65521;
    }
    out.set(u32(((s << 16) | a) >>> 0), at);
    return out;
  }

  // width x height pixels from RGBA (a canvas's ImageData), `texts` a list
  // of [keyword, text].
  function encodePng(width, height, rgba, texts) {
    const raw = new Uint8Array(height * (1 + width * 3));
    for (let y = 0; y < height; ++y) {
      let o = y * (1 + width * 3) + 1;  // filter byte 0 first
      for (let x = 0; x < width; ++x) {
        const i = (y * width + x) * 4;
        raw[o++] = rgba[i];
        raw[o++] = rgba[i + 1];
        raw[o++] = rgba[i + 2];
      }
    }
    const header = new Uint8Array([...u32(width), ...u32(height), 8, 2, 0, 0, 0]);
    const parts = [new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk('IHDR', header)];
    for (const [key, text] of texts) {
      const body = latin1(key + '\0' + text);
      parts.push(chunk('tEXt', body));
    }
    parts.push(chunk('IDAT', stored(raw)), chunk('IEND', new Uint8Array(0)));
    const size = parts.reduce((n, p) => n + p.length, 0);
    const out = new Uint8Array(size);
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }

  window.TorbanixExplorePng = { encodePng };
})();
