// Tikora spreadsheet reader: builds the one object Xlsx, which reads the first sheet of an xlsx
// workbook into a table of cell texts (its own ZIP reader, inflater streams and XML scanner)
// and decodes text files. It keeps no state.
// Served inside an inline script element, so this file never holds a closing script tag, an
// HTML comment opener or a page-assembly placeholder.
var Xlsx = (function () {
  'use strict';

  // ===== Spreadsheet files: the first sheet of an xlsx workbook as a table =====
  // The workbook is a ZIP archive. Its central directory is read here, every offset and size
  // checked against the file; only the chosen sheet and the shared strings are inflated, each
  // as a stream that stops at the entry's declared size (64 MiB at most).

  var XL_NOTZIP = 'הקובץ לא נראה כמו קובץ אקסל תקין.';
  var XL_NOSHEET = 'לא נמצא גיליון בקובץ.';
  var XL_FAILED = 'לא הצלחנו לקרוא את הקובץ.';
  var XL_MAXOUT = 64 * 1024 * 1024;
  var XL_MAXCOL = 16384;
  // Cells kept (empty fillers included); a larger sheet is read up to here, since at most 300
  // names are taken from it anyway.
  var XL_MAXCELLS = 1000000;
  // Compressed bytes handed to the inflater at a time (deflate grows a byte to 1 KiB at most).
  var X_SLICE = 4096;
  var XL_SHEET = /^xl\/worksheets\/sheet[0-9]+\.xml$/;
  var XL_STRINGS = 'xl/sharedStrings.xml';

  // A failure with a message of our own; anything else thrown while reading is shown as
  // XL_FAILED.
  function xlFail(msg) {
    var e = new Error(msg);
    e.xl = true;
    return e;
  }

  function xlMessage(e) {
    return e && e.xl ? e.message : XL_FAILED;
  }

  function xZipEntries(b) {
    var n = b.length;
    if (n < 22) throw xlFail(XL_NOTZIP);
    var dv = new DataView(b.buffer, b.byteOffset, n);
    var end = -1;
    // The end record is 22 bytes plus a comment of at most 65535.
    for (var i = n - 22, stop = Math.max(0, n - 22 - 65535); i >= stop; i--) {
      if (dv.getUint32(i, true) === 0x06054b50) { end = i; break; }
    }
    if (end < 0) throw xlFail(XL_NOTZIP);
    var count = dv.getUint16(end + 10, true);
    var p = dv.getUint32(end + 16, true);
    var names = new TextDecoder('utf-8');
    var out = {};
    for (var k = 0; k < count; k++) {
      if (p + 46 > end || dv.getUint32(p, true) !== 0x02014b50) throw xlFail(XL_NOTZIP);
      var nameLen = dv.getUint16(p + 28, true);
      var next = p + 46 + nameLen + dv.getUint16(p + 30, true) + dv.getUint16(p + 32, true);
      if (next > end) throw xlFail(XL_NOTZIP);
      var name = names.decode(b.subarray(p + 46, p + 46 + nameLen));
      if ((name === XL_STRINGS || XL_SHEET.test(name)) && !out[name]) {
        out[name] = {
          flags: dv.getUint16(p + 8, true),
          method: dv.getUint16(p + 10, true),
          csize: dv.getUint32(p + 20, true),
          usize: dv.getUint32(p + 24, true),
          local: dv.getUint32(p + 42, true)
        };
      }
      p = next;
    }
    return out;
  }

  function xConcat(chunks, total) {
    var all = new Uint8Array(total);
    var at = 0;
    for (var i = 0; i < chunks.length; i++) {
      all.set(chunks[i], at);
      at += chunks[i].length;
    }
    return all;
  }

  // The entry's bytes, uncompressed; never more than its declared size or XL_MAXOUT.
  async function xZipData(b, e) {
    var dv = new DataView(b.buffer, b.byteOffset, b.length);
    var h = e.local;
    if (h + 30 > b.length || dv.getUint32(h, true) !== 0x04034b50) throw xlFail(XL_NOTZIP);
    var start = h + 30 + dv.getUint16(h + 26, true) + dv.getUint16(h + 28, true);
    if (start + e.csize > b.length) throw xlFail(XL_NOTZIP);
    // Encrypted entries cannot be read.
    if (e.flags & 1) throw xlFail(XL_FAILED);
    var raw = b.subarray(start, start + e.csize);
    var limit = Math.min(e.usize, XL_MAXOUT);
    if (e.method === 0) {
      if (raw.length > limit) throw xlFail(XL_FAILED);
      return raw;
    }
    if (e.method !== 8) throw xlFail(XL_FAILED);
    // Fed a slice at a time, so the inflater works only as far as it is read: a small entry that
    // inflates to gigabytes stops within a few MiB of the limit.
    var at = 0;
    var src = new ReadableStream({
      pull: function (c) {
        if (at >= raw.length) { c.close(); return; }
        c.enqueue(raw.slice(at, at + X_SLICE));
        at += X_SLICE;
      }
    }, { highWaterMark: 0 });
    var reader = src.pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    var chunks = [];
    var total = 0;
    for (;;) {
      var r;
      try {
        r = await reader.read();
      } catch (e) {
        // Damaged compressed data.
        throw xlFail(XL_FAILED);
      }
      if (r.done) break;
      total += r.value.length;
      if (total > limit) {
        reader.cancel().catch(function () {});
        throw xlFail(XL_FAILED);
      }
      chunks.push(r.value);
    }
    return xConcat(chunks, total);
  }

  // ----- A small XML reader -----
  // The workbook parts are read by a scanner of tags rather than by building a document: a
  // sheet of some thousand rows would otherwise cost a second. It checks what a parser
  // checks for these parts (balanced, properly nested tags, attribute syntax, one root, known
  // entities), refuses a document type (one may define entities) and names elements by their
  // local name, since some writers prefix them (x:row). Every scan moves forward only, so its
  // work grows with the file's size, whatever the file holds.

  // Written in two pieces: the page script may not hold a comment opener.
  var X_COMMENT = '<!' + '--';
  var XML_ENT = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };
  // Linear: a try begins only at &, and the runs it can step back over hold no &, so no two
  // tries cover the same characters.
  var XML_REF = /&(#x[0-9a-fA-F]+|#[0-9]+|[A-Za-z]+);/g;

  function xmlBroken() {
    return xlFail(XL_FAILED);
  }

  function xmlText(s) {
    if (s.indexOf('&') < 0) return s;
    if (s.replace(XML_REF, '').indexOf('&') >= 0) throw xmlBroken();
    return s.replace(XML_REF, function (m, r) {
      if (r.charAt(0) !== '#') {
        if (!XML_ENT.hasOwnProperty(r)) throw xmlBroken();
        return XML_ENT[r];
      }
      var n = r.charAt(1) === 'x' ? parseInt(r.slice(2), 16) : parseInt(r.slice(1), 10);
      if (!(n > 0 && n <= 0x10ffff)) throw xmlBroken();
      return String.fromCodePoint(n);
    });
  }

  function xLocalName(q) {
    var i = q.indexOf(':');
    return i < 0 ? q : q.slice(i + 1);
  }

  // XML's white space: the only characters allowed between a tag's name and attributes.
  function xmlSpace(ch) {
    return ch === ' ' || ch === '\t' || ch === '\n' || ch === '\r';
  }

  function xmlSkipSpace(s, i, n) {
    while (i < n && xmlSpace(s.charAt(i))) i++;
    return i;
  }

  // The end of the name that begins at i: a name stops at white space and at any mark of the
  // tag's syntax.
  function xmlNameEnd(s, i, n) {
    for (; i < n; i++) {
      var ch = s.charAt(i);
      if (xmlSpace(ch) || ch === '=' || ch === '/' || ch === '"' || ch === "'" || ch === '<' || ch === '>') break;
    }
    return i;
  }

  // The text of a start tag (between < and >) as {name, attrs: [name, raw value, ...], empty},
  // read in one pass that never steps back: name (space attribute space? = space? quoted)* space? /?
  function xmlStartTag(tag) {
    var n = tag.length;
    var empty = tag.charAt(n - 1) === '/';
    if (empty) n--;
    var i = xmlNameEnd(tag, 0, n);
    if (i === 0) throw xmlBroken();
    var t = { name: tag.slice(0, i), attrs: [], empty: empty };
    for (;;) {
      var at = xmlSkipSpace(tag, i, n);
      if (at === n) return t;
      if (at === i) throw xmlBroken();
      var nameEnd = xmlNameEnd(tag, at, n);
      if (nameEnd === at) throw xmlBroken();
      var eq = xmlSkipSpace(tag, nameEnd, n);
      if (tag.charAt(eq) !== '=') throw xmlBroken();
      var open = xmlSkipSpace(tag, eq + 1, n);
      var q = tag.charAt(open);
      if (q !== '"' && q !== "'") throw xmlBroken();
      var close = tag.indexOf(q, open + 1);
      if (close < 0 || close >= n) throw xmlBroken();
      t.attrs.push(tag.slice(at, nameEnd), tag.slice(open + 1, close));
      i = close + 1;
    }
  }

  // The value of attribute `name` (matched by local name) of a start tag, or null.
  function xmlAttr(t, name) {
    for (var i = 0; i < t.attrs.length; i += 2) {
      if (xLocalName(t.attrs[i]) === name) return xmlText(t.attrs[i + 1]);
    }
    return null;
  }

  // Walks the document: h.open(name, start tag), h.close(name), h.text(raw); a handler that
  // returns true stops the walk there.
  function xmlWalk(src, h) {
    var stack = [];
    var roots = 0;
    var i = 0;
    var n = src.length;
    while (i < n) {
      var lt = src.indexOf('<', i);
      if (lt < 0) lt = n;
      if (lt > i) {
        var txt = src.slice(i, lt);
        if (stack.length) { if (h.text(txt)) return; }
        else if (txt.trim() !== '') throw xmlBroken();
      }
      if (lt >= n) break;
      var c = src.charAt(lt + 1);
      var end;
      if (c === '?') {
        end = src.indexOf('?>', lt + 2);
        if (end < 0) throw xmlBroken();
        i = end + 2;
      } else if (c === '!') {
        if (src.startsWith(X_COMMENT, lt)) {
          end = src.indexOf('-->', lt + 4);
          if (end < 0) throw xmlBroken();
          i = end + 3;
        } else if (src.startsWith('<![CDATA[', lt) && stack.length) {
          end = src.indexOf(']]>', lt + 9);
          if (end < 0) throw xmlBroken();
          if (h.text(src.slice(lt + 9, end).replace(/&/g, '&amp;'))) return;
          i = end + 3;
        } else {
          throw xmlBroken();
        }
      } else {
        // The tag ends at the first > outside quotes.
        var q = '';
        end = lt + 1;
        for (; end < n; end++) {
          var ch = src.charAt(end);
          if (q) { if (ch === q) q = ''; }
          else if (ch === '"' || ch === "'") q = ch;
          else if (ch === '>') break;
          else if (ch === '<') throw xmlBroken();
        }
        if (end >= n) throw xmlBroken();
        var tag = src.slice(lt + 1, end);
        i = end + 1;
        if (c === '/') {
          var cn = tag.slice(1).trim();
          if (stack.pop() !== cn) throw xmlBroken();
          if (h.close(xLocalName(cn))) return;
        } else {
          var st = xmlStartTag(tag);
          var local = xLocalName(st.name);
          if (!stack.length && roots++) throw xmlBroken();
          if (!st.empty) stack.push(st.name);
          if (h.open(local, st)) return;
          if (st.empty && h.close(local)) return;
        }
      }
    }
    if (stack.length || !roots) throw xmlBroken();
  }

  function xmlSource(bytes) {
    var text = new TextDecoder('utf-8').decode(bytes);
    if (/<!DOCTYPE/i.test(text)) throw xmlBroken();
    return text;
  }

  function xSharedStrings(src) {
    var out = [];
    var cur = null;
    var inT = 0;
    xmlWalk(src, {
      open: function (name) {
        if (name === 'si') { cur = ''; inT = 0; }
        else if (name === 't' && cur !== null) inT++;
      },
      close: function (name) {
        if (name === 'si' && cur !== null) { out.push(cur); cur = null; }
        else if (name === 't' && inT) inT--;
      },
      text: function (s) {
        if (inT) cur += xmlText(s);
      }
    });
    return out;
  }

  // The column of a cell reference ("B7" is 2), 0 when it has no letters, -1 beyond the
  // last column a workbook can have.
  function xlColumn(ref) {
    var col = 0;
    for (var i = 0; i < ref.length; i++) {
      var ch = ref.charCodeAt(i) | 32;
      if (ch < 97 || ch > 122) break;
      col = col * 26 + (ch - 96);
      if (col > XL_MAXCOL) return -1;
    }
    return col;
  }

  function xSheetRows(src, strings) {
    var rows = [];
    var cells = 0;
    var row = null;
    // The cell being read: its column (0 when its reference has none, -1 when it is out of
    // range), type, and value text; `part` is where text goes now ('v', 't' or '').
    var cell = null;
    var part = '';
    function place() {
      var at = cell.col ? cell.col - 1 : row.length;
      if (at >= row.length) {
        cells += at + 1 - row.length;
        if (cells > XL_MAXCELLS) return true;
        while (row.length <= at) row.push('');
      }
      var v = cell.v;
      if (cell.t === 's') {
        var s = cell.hasV ? strings[Number(v)] : null;
        v = s == null ? '' : s;
      } else if (cell.t === 'inlineStr') {
        v = cell.is;
      }
      row[at] = v;
      return false;
    }
    xmlWalk(src, {
      open: function (name, st) {
        if (name === 'row') {
          row = [];
          if (++cells > XL_MAXCELLS) return true;
        } else if (name === 'c' && row) {
          cell = { col: xlColumn(xmlAttr(st, 'r') || ''), t: xmlAttr(st, 't'), v: '', hasV: false, is: '', tDone: false };
        } else if (cell && name === 'v' && !cell.hasV) {
          cell.hasV = true;
          part = 'v';
        } else if (cell && name === 't' && !cell.tDone) {
          part = 't';
        }
        return false;
      },
      close: function (name) {
        if (name === 'row' && row) {
          rows.push(row);
          row = null;
        } else if (name === 'c' && cell) {
          var stop = cell.col >= 0 && place();
          cell = null;
          part = '';
          return stop;
        } else if (name === part) {
          if (part === 't') cell.tDone = true;
          part = '';
        }
        return false;
      },
      text: function (s) {
        if (part === 'v') cell.v += xmlText(s);
        else if (part === 't') cell.is += xmlText(s);
        return false;
      }
    });
    if (row) rows.push(row);
    return rows;
  }

  // Reads the first sheet (in the code order of the part names, so sheet10 before sheet2)
  // of the workbook in `buf` (an ArrayBuffer) into a table of cell texts.
  async function xReadXlsx(buf) {
    var b = new Uint8Array(buf);
    var entries = xZipEntries(b);
    var sheets = Object.keys(entries).filter(function (n) { return XL_SHEET.test(n); }).sort();
    if (!sheets.length) throw xlFail(XL_NOSHEET);
    var strings = entries[XL_STRINGS] ? xSharedStrings(xmlSource(await xZipData(b, entries[XL_STRINGS]))) : [];
    return xSheetRows(xmlSource(await xZipData(b, entries[sheets[0]])), strings);
  }

  // A text file as text: UTF-8 when it is valid UTF-8, else the Windows Hebrew code page
  // that spreadsheet programs often save CSV files in.
  function xFileText(buf) {
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(buf);
    } catch (e) {
      return new TextDecoder('windows-1255').decode(buf);
    }
  }

  return {
    read: xReadXlsx,
    message: xlMessage,
    fileText: xFileText,
    MAXCELLS: XL_MAXCELLS
  };
})();
if (typeof module === 'object' && module && module.exports) module.exports = Xlsx;
