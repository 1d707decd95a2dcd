// Tikora spreadsheet reader: builds the one object Xlsx, which reads the sheets of an xlsx or
// OpenDocument workbook into tables of cell texts (its own ZIP reader, inflater streams and XML
// scanner), tells text files from files it cannot read, and decodes text. It keeps no state.
// Served inside an inline script element, so this file never holds a closing script tag, an
// HTML comment opener or a page-assembly placeholder.
var Xlsx = (function () {
  'use strict';

  // ===== Spreadsheet files: the sheets of a workbook as tables =====
  // The workbook is a ZIP archive. Its central directory is read here, every offset and size
  // checked against the file; only the parts read are inflated, each as a stream that stops at
  // the entry's declared size, and all of them together at 64 MiB.

  var XL_NOTZIP = 'הקובץ לא נראה כמו קובץ אקסל תקין.';
  var XL_NOSHEET = 'לא נמצא גיליון בקובץ.';
  var XL_FAILED = 'לא הצלחנו לקרוא את הקובץ.';
  var XL_REFUSED = 'אי אפשר לקרוא את הקובץ הזה. שומרים אותו באקסל כ-xlsx או כ-csv ומנסים שוב.';
  var XL_MAXOUT = 64 * 1024 * 1024;
  var XL_MAXCOL = 16384;
  // Cells kept in all sheets together (empty fillers included); a larger workbook is read up
  // to here, since at most 300 names are taken from a sheet anyway.
  var XL_MAXCELLS = 1000000;
  var XL_MAXSHEETS = 64;
  // Compressed bytes handed to the inflater at a time (deflate grows a byte to 1 KiB at most).
  var X_SLICE = 4096;
  var XL_SHEET = /^xl\/worksheets\/sheet[0-9]+\.xml$/;
  var XL_STRINGS = 'xl/sharedStrings.xml';
  var XL_WORKBOOK = 'xl/workbook.xml';
  var XL_RELS = 'xl/_rels/workbook.xml.rels';
  var XL_WORKSHEET = /\/worksheet$/;
  var OD_CONTENT = 'content.xml';
  var OD_TYPES = ['application/vnd.oasis.opendocument.spreadsheet', 'application/vnd.oasis.opendocument.spreadsheet-template'];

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
    var out = new Map();
    for (var k = 0; k < count; k++) {
      if (p + 46 > end || dv.getUint32(p, true) !== 0x02014b50) throw xlFail(XL_NOTZIP);
      var nameLen = dv.getUint16(p + 28, true);
      var next = p + 46 + nameLen + dv.getUint16(p + 30, true) + dv.getUint16(p + 32, true);
      if (next > end) throw xlFail(XL_NOTZIP);
      var name = names.decode(b.subarray(p + 46, p + 46 + nameLen));
      if (!out.has(name)) {
        out.set(name, {
          flags: dv.getUint16(p + 8, true),
          method: dv.getUint16(p + 10, true),
          csize: dv.getUint32(p + 20, true),
          usize: dv.getUint32(p + 24, true),
          local: dv.getUint32(p + 42, true)
        });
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

  // The entry's bytes, uncompressed; never more than its declared size, nor more than what is
  // left of the workbook's budget.out, which they are taken from.
  async function xZipData(b, e, budget) {
    var dv = new DataView(b.buffer, b.byteOffset, b.length);
    var h = e.local;
    if (h + 30 > b.length || dv.getUint32(h, true) !== 0x04034b50) throw xlFail(XL_NOTZIP);
    var start = h + 30 + dv.getUint16(h + 26, true) + dv.getUint16(h + 28, true);
    if (start + e.csize > b.length) throw xlFail(XL_NOTZIP);
    // Encrypted entries cannot be read.
    if (e.flags & 1) throw xlFail(XL_FAILED);
    var raw = b.subarray(start, start + e.csize);
    var limit = Math.min(e.usize, budget.out);
    if (e.method === 0) {
      if (raw.length > limit) throw xlFail(XL_FAILED);
      budget.out -= raw.length;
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
    budget.out -= total;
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

  // The rows of a sheet; every cell and row is taken from budget.cells, and the reading stops
  // where it runs out.
  function xSheetRows(src, strings, budget) {
    var rows = [];
    var row = null;
    // The cell being read: its column (0 when its reference has none, -1 when it is out of
    // range), type, and value text; `part` is where text goes now ('v', 't' or '').
    var cell = null;
    var part = '';
    function place() {
      var at = cell.col ? cell.col - 1 : row.length;
      if (at >= row.length) {
        budget.cells -= at + 1 - row.length;
        if (budget.cells < 0) return true;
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
          if (--budget.cells < 0) return true;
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

  // The target of a relationship, as a part name ("worksheets/sheet1.xml" beside xl/workbook.xml
  // is xl/worksheets/sheet1.xml; a leading / starts from the archive's root).
  function xPartName(target) {
    var parts = target.charAt(0) === '/' ? [] : ['xl'];
    target.split('/').forEach(function (p) {
      if (p === '..') parts.pop();
      else if (p !== '' && p !== '.') parts.push(p);
    });
    return parts.join('/');
  }

  // The worksheets the workbook names, in its order, as [{name, part}]: sheet elements of
  // workbook.xml joined to their worksheet relationships. Chart sheets and sheets whose part
  // is missing are left out.
  async function xlsxSheetList(b, entries, budget) {
    if (!entries.has(XL_WORKBOOK) || !entries.has(XL_RELS)) return [];
    var rels = new Map();
    xmlWalk(xmlSource(await xZipData(b, entries.get(XL_RELS), budget)), {
      open: function (name, st) {
        if (name === 'Relationship' && XL_WORKSHEET.test(xmlAttr(st, 'Type') || '')) {
          rels.set(xmlAttr(st, 'Id'), xPartName(xmlAttr(st, 'Target') || ''));
        }
      },
      close: function () {},
      text: function () {}
    });
    var out = [];
    xmlWalk(xmlSource(await xZipData(b, entries.get(XL_WORKBOOK), budget)), {
      open: function (name, st) {
        if (name !== 'sheet') return false;
        var part = rels.get(xmlAttr(st, 'id'));
        if (part && entries.has(part)) out.push({ name: xmlAttr(st, 'name') || '', part: part });
        return out.length >= XL_MAXSHEETS;
      },
      close: function () {},
      text: function () {}
    });
    return out;
  }

  // The sheets of an xlsx workbook as [{name, rows}], in the workbook's order; a workbook that
  // names none gives its worksheet parts in the code order of their names (sheet10 before
  // sheet2), each named by its part.
  async function xlsxSheets(b, entries, budget) {
    var list = await xlsxSheetList(b, entries, budget);
    if (!list.length) {
      list = Array.from(entries.keys()).filter(function (n) { return XL_SHEET.test(n); }).sort()
        .slice(0, XL_MAXSHEETS).map(function (n) { return { name: n.replace(/^.*\/|\.xml$/g, ''), part: n }; });
    }
    if (!list.length) throw xlFail(XL_NOSHEET);
    var strings = entries.has(XL_STRINGS) ? xSharedStrings(xmlSource(await xZipData(b, entries.get(XL_STRINGS), budget))) : [];
    var out = [];
    for (var i = 0; i < list.length; i++) {
      var rows = budget.cells > 0 ? xSheetRows(xmlSource(await xZipData(b, entries.get(list[i].part), budget)), strings, budget) : [];
      out.push({ name: list[i].name, rows: rows });
    }
    return out;
  }

  // ----- OpenDocument spreadsheets: the tables of content.xml -----

  // A repeat count of an attribute: 1 when absent or not a plain number, at most `max`.
  function odRepeat(st, name, max) {
    var v = xmlAttr(st, name);
    if (v === null || !/^[0-9]+$/.test(v)) return 1;
    return Math.max(1, Math.min(Number(v), max));
  }

  // The tables of content.xml as [{name, rows}]. A cell's text is that of its paragraphs, one
  // a line; covered cells (under a merged one) are empty. Repeated empty cells are only counted
  // and made when a filled cell follows them, an empty row stands once however often it is
  // repeated, and a filled cell or row repeated is copied while budget.cells lasts.
  function odsTables(src, budget) {
    var tables = [];
    var table = null;
    var depth = 0;
    var row = null;
    var rowRepeat = 1;
    var blanks = 0;
    var cell = null;
    // Paragraph and note depths inside the cell being read.
    var inP = 0;
    var inNote = 0;
    function endCell() {
      var v = cell.covered ? '' : cell.text;
      if (v === '') {
        blanks = Math.min(XL_MAXCOL, blanks + cell.repeat);
        return false;
      }
      var n = Math.min(blanks + cell.repeat, XL_MAXCOL - row.length);
      budget.cells -= n;
      if (budget.cells < 0) return true;
      for (var k = 0; k < n; k++) row.push(k < blanks ? '' : v);
      blanks = 0;
      return false;
    }
    function endRow() {
      var copies = row.length ? rowRepeat : 1;
      for (var k = 0; k < copies; k++) {
        budget.cells -= row.length + 1;
        if (budget.cells < 0) return true;
        table.rows.push(k ? row.slice() : row);
      }
      return false;
    }
    xmlWalk(src, {
      open: function (name, st) {
        if (name === 'table') {
          if (depth++ || tables.length >= XL_MAXSHEETS) return false;
          table = { name: xmlAttr(st, 'name') || '', rows: [] };
          tables.push(table);
        } else if (depth !== 1) {
          return false;
        } else if (name === 'table-row') {
          row = [];
          blanks = 0;
          rowRepeat = odRepeat(st, 'number-rows-repeated', XL_MAXCELLS);
        } else if ((name === 'table-cell' || name === 'covered-table-cell') && row) {
          cell = { covered: name !== 'table-cell', repeat: odRepeat(st, 'number-columns-repeated', XL_MAXCOL), text: '', paras: 0 };
          inP = 0;
          inNote = 0;
        } else if (cell && name === 'annotation') {
          inNote++;
        } else if (cell && !inNote && name === 'p') {
          if (!inP++ && cell.paras++) cell.text += '\n';
        } else if (inP && !inNote) {
          if (name === 's') cell.text += ' ';
          else if (name === 'tab') cell.text += '\t';
          else if (name === 'line-break') cell.text += '\n';
        }
        return false;
      },
      close: function (name) {
        if (name === 'table') {
          if (!--depth) table = null;
        } else if (depth !== 1) {
          return false;
        } else if (name === 'table-row' && row) {
          var stop = endRow();
          row = null;
          return stop;
        } else if ((name === 'table-cell' || name === 'covered-table-cell') && cell) {
          var full = endCell();
          cell = null;
          return full;
        } else if (cell && name === 'annotation') {
          inNote--;
        } else if (cell && !inNote && name === 'p') {
          inP--;
        }
        return false;
      },
      text: function (s) {
        if (inP && !inNote) cell.text += xmlText(s);
        return false;
      }
    });
    return tables;
  }

  async function odsSheets(b, entries, budget) {
    var tables = odsTables(xmlSource(await xZipData(b, entries.get(OD_CONTENT), budget)), budget);
    if (!tables.length) throw xlFail(XL_NOSHEET);
    return tables;
  }

  // An OpenDocument file says what it is in its first entry, "mimetype"; one that says another
  // kind (a text document, a presentation) is no spreadsheet.
  async function odsMimeOk(b, entries, budget) {
    var e = entries.get('mimetype');
    if (!e) return true;
    if (e.usize > 200) return false;
    var type = new TextDecoder('utf-8').decode(await xZipData(b, e, budget)).trim();
    return OD_TYPES.indexOf(type) >= 0;
  }

  function xIsXlsx(entries) {
    if (entries.has(XL_WORKBOOK)) return true;
    for (var n of entries.keys()) if (XL_SHEET.test(n)) return true;
    return false;
  }

  // The sheets of the workbook in `b` (xlsx or OpenDocument) as [{name, rows}], in its order.
  // An archive that is neither is refused.
  async function xReadSheets(b) {
    var entries = xZipEntries(b);
    var budget = { out: XL_MAXOUT, cells: XL_MAXCELLS };
    if (xIsXlsx(entries)) return xlsxSheets(b, entries, budget);
    if (entries.has(OD_CONTENT) && await odsMimeOk(b, entries, budget)) return odsSheets(b, entries, budget);
    throw xlFail(XL_REFUSED);
  }

  // The first sheet of the workbook in `buf` (an ArrayBuffer) as a table of cell texts.
  async function xReadFirst(buf) {
    return (await xReadSheets(new Uint8Array(buf)))[0].rows;
  }

  function xStarts(b, sig) {
    if (b.length < sig.length) return false;
    for (var i = 0; i < sig.length; i++) if (b[i] !== sig[i]) return false;
    return true;
  }

  var SIG_OLE = [0xd0, 0xcf, 0x11, 0xe0];
  var SIG_ZIP = [0x50, 0x4b, 0x03, 0x04];
  var SIG_ZIP_EMPTY = [0x50, 0x4b, 0x05, 0x06];
  var SIG_UTF16LE = [0xff, 0xfe];
  var SIG_UTF16BE = [0xfe, 0xff];
  var TEXT_HEAD = 1024;

  // Text, judged by its first KiB: no NUL or other control bytes than tab, line feed, form
  // feed and carriage return, and valid UTF-8 (a character cut at the end of the KiB allowed)
  // or the Windows Hebrew code page with no byte it leaves undefined.
  function xLooksText(b) {
    var head = b.subarray(0, TEXT_HEAD);
    for (var i = 0; i < head.length; i++) {
      var c = head[i];
      if ((c < 0x20 && c !== 9 && c !== 10 && c !== 12 && c !== 13) || c === 0x7f) return false;
    }
    try {
      new TextDecoder('utf-8', { fatal: true }).decode(head, { stream: true });
      return true;
    } catch (e) {}
    try {
      new TextDecoder('windows-1255', { fatal: true }).decode(head);
      return true;
    } catch (e) {
      return false;
    }
  }

  // A chosen file, by what its bytes are: {sheets: [{name, rows}]} for a workbook (or a file
  // named as one), {text} for a text file; anything else, an old binary spreadsheet among them,
  // is refused with XL_REFUSED.
  async function xReadFile(buf, fileName) {
    var b = new Uint8Array(buf);
    if (xStarts(b, SIG_OLE)) throw xlFail(XL_REFUSED);
    if (xStarts(b, SIG_ZIP) || xStarts(b, SIG_ZIP_EMPTY) || /\.(xlsx|ods)$/i.test(String(fileName))) {
      return { sheets: await xReadSheets(b) };
    }
    if (xStarts(b, SIG_UTF16LE)) return { text: new TextDecoder('utf-16le').decode(b.subarray(2)) };
    if (xStarts(b, SIG_UTF16BE)) return { text: new TextDecoder('utf-16be').decode(b.subarray(2)) };
    if (!xLooksText(b)) throw xlFail(XL_REFUSED);
    return { text: xFileText(buf) };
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
    read: xReadFirst,
    sheets: function (buf) { return xReadSheets(new Uint8Array(buf)); },
    readFile: xReadFile,
    message: xlMessage,
    fileText: xFileText,
    REFUSED: XL_REFUSED,
    MAXCELLS: XL_MAXCELLS
  };
})();
if (typeof module === 'object' && module && module.exports) module.exports = Xlsx;
