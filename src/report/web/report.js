// Draws the report's charts from window.ZOLT_REPORT: line charts with uPlot,
// heat maps on a canvas of their own. Every chart shares one time range:
// dragging across any of them zooms all, a double click shows the whole run.
(function () {
  'use strict';
  var D = window.ZOLT_REPORT;
  var t = D.t, starts = D.starts || D.t;
  var palette = ['#1f77b4', '#d62728', '#2ca02c', '#ff7f0e', '#9467bd', '#8c564b',
                 '#e377c2', '#17becf', '#bcbd22', '#7f7f7f', '#393b79', '#637939'];
  var charts = [], heats = [], syncing = false;
  var fullMin = t.length ? t[0] : 0, fullMax = t.length ? t[t.length - 1] : 1;
  if (fullMax <= fullMin) { fullMin -= 30; fullMax += 30; }
  var view = null; // the time range zoomed to, null for the whole run

  function setRange(min, max, from) {
    if (syncing) return;
    view = min <= fullMin && max >= fullMax ? null : [min, max];
    syncing = true;
    charts.forEach(function (u) { if (u !== from) u.setScale('x', { min: min, max: max }); });
    heats.forEach(function (h) { if (h !== from) h.range(min, max); });
    syncing = false;
  }

  function widthOf(host) {
    return Math.max(480, Math.min(1400, (host.clientWidth || document.body.clientWidth) - 10));
  }
  // One 24-hour format everywhere, in the recording's zone where it is known
  // (the times are UTC then), else in its wall clock as recorded.
  var shift = D.zone == null ? 0 : D.zone;
  function utc(ts) { return uPlot.tzDate(new Date((ts + shift) * 1e3), 'Etc/UTC'); }
  function timeText(ts) { return new Date(Math.floor(ts + shift) * 1e3).toISOString().replace('T', ' ').slice(0, 19); }
  function fmt(v) { return v == null ? '-' : Math.abs(v) >= 1000 ? v.toFixed(0) : v.toFixed(1); }

  // Running sums of the shown series, in their order (the first at the bottom).
  function stack(raw, show) {
    var acc = new Array(t.length).fill(0);
    return raw.map(function (r, i) {
      return r.map(function (v, j) {
        if (v == null) return null;
        if (show[i]) acc[j] += v;
        return acc[j];
      });
    });
  }

  var secondSteps = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600,
                     43200, 86400, 172800, 604800, 2592000, 31536000];

  function xRange(u, min, max) {
    return min === max ? [min - 30, max + 30] : [min, max];
  }
  // Figures that are never below 0 are drawn from 0, so that a small change
  // does not fill the chart; all 0 (or none) is 0 to 1, not a made-up 0-100.
  function yRange(u, min, max) {
    if (min == null || max == null) return [0, 1];
    if (min >= 0) return [0, max > 0 ? uPlot.rangeNum(0, max, 0.1, true)[1] : 1];
    return uPlot.rangeNum(min, max, 0.1, true);
  }

  // Room for the widest tick label, so that the axis title stays clear of it.
  function axisSize(u, values, i, cycle) {
    var axis = u.axes[i];
    if (cycle > 1 && axis._size) return axis._size;
    var widest = 0;
    u.ctx.font = axis.font[0];
    (values || []).forEach(function (v) { widest = Math.max(widest, u.ctx.measureText(String(v)).width); });
    return Math.ceil(axis.ticks.size + axis.gap + widest / (window.devicePixelRatio || 1) + 6);
  }

  // Tick labels of the time axis: the time of day, with the date over a day.
  function xValues(u, splits) {
    var long = u.scales.x.max - u.scales.x.min > 86400;
    return splits.map(function (v) { var s = timeText(v); return long ? s.slice(5, 16) : s.slice(11); });
  }

  // The disks and interfaces the reader has picked, by name.
  var picked = {};
  function makeChart(c0, el) {
    // Series of a disk are drawn while that disk is picked.
    var c = Object.assign({}, c0, { series: c0.series.filter(function (s) { return !s.entity || picked[s.entity]; }) });
    if (!c.series.length) {
      var none = document.createElement('p');
      none.className = 'section-note';
      none.textContent = c.title + ': none picked.';
      el.appendChild(none);
      return null;
    }
    var raw = c.series.map(function (s) { return s.data; });
    // Stacked areas are drawn from the top sum down, so each fill shows.
    var order = c.series.map(function (s, i) { return i; });
    if (c.stacked) order.reverse();
    var plot = c.stacked ? stack(raw, raw.map(function () { return true; })) : raw;
    var right = c.series.some(function (s) { return s.right; });
    var series = [{ label: 'Time', value: function (u, v) { return v == null ? '-' : timeText(v); } }];
    var data = [t];
    order.forEach(function (i) {
      var colour = palette[i % palette.length];
      series.push({
        label: c.series[i].label, stroke: colour, width: 1.5,
        scale: c.series[i].right ? 'r' : 'y',
        fill: c.stacked ? colour + '99' : undefined,
        value: function (u, v, si, idx) { return idx == null ? '-' : fmt(raw[i][idx]); }
      });
      data.push(plot[i]);
    });
    // Snapshots are whole seconds apart: no ticks between seconds.
    var fg = getComputedStyle(document.body).color, grid = { stroke: 'rgba(128,128,128,0.25)', width: 1 };
    var axes = [{ incrs: secondSteps, space: 70, values: xValues, stroke: fg, grid: grid },
                { label: c.unit, scale: 'y', size: axisSize, stroke: fg, grid: grid }];
    var scales = { x: { time: true, range: xRange }, y: c.stacked ? { range: [0, 100] } : { range: yRange } };
    if (right) {
      axes.push({ label: c.unitRight, scale: 'r', side: 1, size: axisSize, stroke: fg, grid: { show: false } });
      scales.r = { range: yRange };
    }
    var hooks = { setScale: [function (u, key) { if (key === 'x') setRange(u.scales.x.min, u.scales.x.max, u); }] };
    // The value range drawn, for a reader's tools (and the page's tests).
    hooks.draw = [function (u) { el.dataset.yRange = u.scales.y.min + ' ' + u.scales.y.max; }];
    if (c.stacked) {
      hooks.setSeries = [function (u) {
        var show = raw.map(function () { return true; });
        order.forEach(function (i, k) { show[i] = u.series[k + 1].show; });
        var again = stack(raw, show);
        u.setData([t].concat(order.map(function (i) { return again[i]; })), false);
      }];
    }
    var u = new uPlot({
      title: c.title, width: widthOf(host), height: 280, series: series, axes: axes, scales: scales,
      tzDate: utc, cursor: { sync: { key: 'zolt' } }, hooks: hooks
    }, data, el);
    charts.push(u);
    if (view) u.setScale('x', { min: view[0], max: view[1] });
    return u;
  }

  // A chart drawn into its place again, with the series picked now.
  function redrawChart(entry) {
    if (entry.u) {
      charts.splice(charts.indexOf(entry.u), 1);
      entry.u.destroy();
      entry.u = null;
    }
    entry.el.textContent = '';
    if (!entry.el.hidden) entry.u = makeChart(entry.item, entry.el);
  }

  var stops = [[0, [240, 249, 255]], [20, [255, 237, 160]], [50, [254, 178, 76]],
               [80, [240, 59, 32]], [100, [128, 0, 38]]];
  function ramp(v) {
    for (var k = 1; k < stops.length; k++) {
      if (v <= stops[k][0]) {
        var a = stops[k - 1], b = stops[k], f = (v - a[0]) / (b[0] - a[0]);
        return [0, 1, 2].map(function (n) { return Math.round(a[1][n] + f * (b[1][n] - a[1][n])); });
      }
    }
    return stops[stops.length - 1][1];
  }
  // No value is hatched in greys, which the scale never shows: it cannot be
  // taken for a figure, 0 % least of all.
  function hatch(x, y) { return (x + y) % 8 < 4 ? [110, 110, 110] : [200, 200, 200]; }

  // First index whose time is at least ts, in t or another ascending array.
  function lower(ts, a) {
    a = a || t;
    var lo = 0, hi = a.length;
    while (lo < hi) {
      var m = (lo + hi) >> 1;
      if (a[m] < ts) lo = m + 1; else hi = m;
    }
    return lo;
  }
  // The snapshots whose measured interval meets [a, b): from the first that
  // ends at a or later to the last that began before b.
  function within(a, b) { return [lower(a), lower(b, starts)]; }

  function swatch(colours, w, h) {
    var c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    var x = c.getContext('2d');
    for (var i = 0; i < w; i++)
      for (var j = 0; j < h; j++) {
        var col = colours(i, j);
        x.fillStyle = 'rgb(' + col.join(',') + ')';
        x.fillRect(i, j, 1, 1);
      }
    return c;
  }

  function makeHeat(h, host) {
    var el = document.createElement('div');
    el.className = 'heat';
    el.id = 'heat-' + h.id;
    host.appendChild(el);
    var title = document.createElement('div');
    title.className = 'heat-title';
    title.textContent = h.title;
    el.appendChild(title);
    var cv = document.createElement('canvas');
    cv.className = 'heat-plot';
    el.appendChild(cv);
    var legend = document.createElement('div');
    legend.className = 'heat-legend';
    var scale = swatch(function (i) { return ramp(Math.floor(i / 2)); }, 202, 10);
    scale.className = 'heat-scale';
    var none = swatch(hatch, 16, 10);
    none.className = 'heat-none';
    var note = document.createElement('span');
    note.className = 'heat-note';
    [document.createTextNode('0% '), scale, document.createTextNode(' 100%   '), none,
     document.createTextNode(' no value (not recorded, or out of 0-100 %)  '), note].forEach(function (n) {
      legend.appendChild(n);
    });
    el.appendChild(legend);
    var info = document.createElement('div');
    info.className = 'heat-info';
    info.textContent = 'Drag across to zoom, double click for the whole run.';
    el.appendChild(info);

    var bin = atob(h.cells), n = t.length, rows = h.rows.length;
    var cells = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) cells[i] = bin.charCodeAt(i);
    var left = 80, bottom = 22, W = widthOf(host), plotW = W - left - 12;
    var rowH = Math.max(1, Math.min(24, Math.floor(640 / rows)));
    var plotH = rows * rowH, H = plotH + bottom;
    cv.width = W;
    cv.height = H;
    cv.dataset.left = left;
    cv.dataset.plotW = plotW;
    cv.dataset.plotH = plotH;
    cv.dataset.rowH = rowH;
    var ctx = cv.getContext('2d');
    var lo = fullMin, hi = fullMax, drag = null;

    function timeAt(x) { return lo + (x - left) * (hi - lo) / plotW; }
    // The highest value of a row over snapshots [a, b), 255 for none.
    function highest(r, a, b) {
      var m = 255;
      for (var j = a; j < b; j++) {
        var v = cells[r * n + j];
        if (v !== 255 && (m === 255 || v > m)) m = v;
      }
      return m;
    }

    function draw() {
      var fg = getComputedStyle(document.body).color;
      ctx.clearRect(0, 0, W, H);
      var img = ctx.createImageData(plotW, plotH), px = img.data, most = 0;
      for (var x = 0; x < plotW; x++) {
        var a0 = lo + x * (hi - lo) / plotW, b0 = lo + (x + 1) * (hi - lo) / plotW, span = within(a0, b0);
        // Snapshots taken within the pixel: more than one, and it shows their highest.
        most = Math.max(most, lower(b0) - lower(a0));
        for (var r = 0; r < rows; r++) {
          var m = highest(r, span[0], span[1]);
          for (var y = r * rowH; y < (r + 1) * rowH; y++) {
            var col = m === 255 ? hatch(x, y) : ramp(m);
            var p = (y * plotW + x) * 4;
            px[p] = col[0]; px[p + 1] = col[1]; px[p + 2] = col[2]; px[p + 3] = 255;
          }
        }
      }
      ctx.putImageData(img, left, 0);
      note.textContent = most > 1 ? 'Zoom in for more: a pixel column here shows the highest of up to ' + most +
                                    ' snapshots.' : '';
      ctx.fillStyle = fg;
      ctx.font = '10px sans-serif';
      ctx.textBaseline = 'middle';
      var step = Math.ceil(11 / rowH);
      for (var r2 = 0; r2 < rows; r2 += step) ctx.fillText(h.rows[r2], 2, Math.max(6, r2 * rowH + rowH / 2), left - 4);
      ctx.textBaseline = 'top';
      // Ticks at their times, as on the line charts.
      for (var k = 0; k <= 4; k++) {
        var tx = left + k * (plotW - 1) / 4;
        ctx.fillRect(tx, plotH, 1, 4);
        ctx.textAlign = k === 0 ? 'left' : k === 4 ? 'right' : 'center';
        if (n) ctx.fillText(timeText(lo + k * (hi - lo) / 4), tx, plotH + 6);
      }
      ctx.textAlign = 'left';
      if (drag) {
        ctx.fillStyle = 'rgba(128,128,128,0.3)';
        ctx.fillRect(Math.min(drag.a, drag.b), 0, Math.abs(drag.b - drag.a), plotH);
      }
    }

    function inside(e) {
      var r = cv.getBoundingClientRect();
      return Math.max(left, Math.min(left + plotW - 1, e.clientX - r.left));
    }
    cv.addEventListener('mousedown', function (e) { drag = { a: inside(e), b: inside(e) }; });
    cv.addEventListener('mousemove', function (e) {
      var x = inside(e), r = cv.getBoundingClientRect(), row = Math.floor((e.clientY - r.top) / rowH);
      if (drag) { drag.b = x; draw(); return; }
      if (row < 0 || row >= rows || !n) return;
      var span = within(timeAt(x), timeAt(x + 1)), v = highest(row, span[0], span[1]);
      var count = span[1] - span[0];
      var when = count ? timeText(t[span[0]]) + (count > 1 ? ' to ' + timeText(t[span[1] - 1]) : '') : timeText(timeAt(x));
      info.textContent = h.rows[row] + '  ' + when + '  ' + (v === 255 ? 'no value' : v + '%') +
                         (count > 1 ? ' (highest of ' + count + ' snapshots)' : '');
    });
    window.addEventListener('mouseup', function () {
      if (!drag) return;
      var a = Math.min(drag.a, drag.b), b = Math.max(drag.a, drag.b);
      drag = null;
      if (b - a < 3) { draw(); return; }
      var ta = timeAt(a), tb = timeAt(b);
      self.range(ta, tb);
      setRange(ta, tb, self);
    });
    cv.addEventListener('dblclick', function () {
      self.range(fullMin, fullMax);
      setRange(fullMin, fullMax, self);
    });
    var self = { range: function (a, b) { lo = a; hi = b; draw(); }, redraw: draw };
    heats.push(self);
    draw();
  }

  var root = document.getElementById('charts'), nav = document.getElementById('sections');
  // The times in UTC instead of the recording's zone, where that is known.
  var zoneBox = document.getElementById('utc');
  if (zoneBox) {
    zoneBox.disabled = D.zone == null;
    zoneBox.addEventListener('change', function () {
      shift = zoneBox.checked || D.zone == null ? 0 : D.zone;
      charts.forEach(function (u) { u.redraw(true, true); });
      heats.forEach(function (h) { h.redraw(); });
      document.querySelectorAll('[data-utc]').forEach(function (e) {
        e.textContent = zoneBox.checked ? e.dataset.utc : e.dataset.local;
      });
    });
  }
  var placed = []; // every line chart: {item, el, u}

  function check(name, on) {
    picked[name] = on;
    placed.forEach(function (p) {
      if (p.item.entity === name) {
        p.el.hidden = !on;
        p.el.classList.toggle('folded', !on);
        if (on && !p.u) redrawChart(p);
      } else if (p.item.series.some(function (s) { return s.entity === name; })) {
        p.dirty = true;
      }
    });
  }
  function settle() {
    placed.forEach(function (p) { if (p.dirty) { p.dirty = false; redrawChart(p); } });
  }

  // Above a section's charts: a box per disk or interface, those that never
  // moved folded away under a line that says how many.
  function makePicker(pk, host) {
    var div = document.createElement('div');
    div.className = 'picker';
    div.id = 'pick-' + host.id.replace(/^section-/, '');
    var boxes = [];
    function box(e, parent) {
      var l = document.createElement('label'), b = document.createElement('input');
      b.type = 'checkbox';
      b.checked = e.shown;
      b.dataset.name = e.name;
      b.addEventListener('change', function () { check(e.name, b.checked); settle(); });
      boxes.push(b);
      l.appendChild(b);
      l.appendChild(document.createTextNode(' ' + e.name));
      parent.appendChild(l);
    }
    var moved = pk.entries.filter(function (e) { return e.moved; });
    var still = pk.entries.filter(function (e) { return !e.moved; });
    var line = document.createElement('div');
    line.className = 'pick-moved';
    var what = document.createElement('span');
    what.textContent = 'Draw these ' + pk.noun + ': ';
    line.appendChild(what);
    moved.forEach(function (e) { box(e, line); });
    if (moved.length > 1) {
      [['all', true], ['none', false]].forEach(function (a) {
        var btn = document.createElement('button');
        btn.type = 'button';
        btn.textContent = a[0];
        btn.addEventListener('click', function () {
          boxes.forEach(function (b) {
            if (moved.some(function (e) { return e.name === b.dataset.name; }) && b.checked !== a[1]) {
              b.checked = a[1];
              check(b.dataset.name, a[1]);
            }
          });
          settle();
        });
        line.appendChild(btn);
      });
    }
    if (moved.length) div.appendChild(line);
    if (still.length) {
      var fold = document.createElement('details');
      fold.className = 'fold';
      var sum = document.createElement('summary');
      sum.textContent = still.length + ' ' + (still.length === 1 ? pk.noun.replace(/s$/, '') : pk.noun) +
                        ' never moved (every figure 0 or none throughout the run), not drawn: ' +
                        still.map(function (e) { return e.name; }).join(', ');
      fold.appendChild(sum);
      var inner = document.createElement('div');
      still.forEach(function (e) { box(e, inner); });
      fold.appendChild(inner);
      div.appendChild(fold);
    }
    host.appendChild(div);
  }
  (D.pickers || []).forEach(function (pk) { pk.entries.forEach(function (e) { picked[e.name] = e.shown; }); });

  var section = null, host = null;
  D.items.forEach(function (item) {
    if (item.section !== section) {
      section = item.section;
      host = document.createElement('section');
      host.className = 'block';
      host.id = 'section-' + section.toLowerCase().replace(/[^a-z0-9]+/g, '-');
      var h2 = document.createElement('h2');
      h2.textContent = section;
      host.appendChild(h2);
      root.appendChild(host);
      var a = document.createElement('a');
      a.href = '#' + host.id;
      a.textContent = section;
      nav.appendChild(a);
      (D.pickers || []).forEach(function (pk) { if (pk.section === section) makePicker(pk, host); });
    }
    if (item.type === 'heat') return makeHeat(item, host);
    if (item.type === 'note') {
      var p = document.createElement('p');
      p.className = 'section-note';
      p.textContent = item.text;
      host.appendChild(p);
      return;
    }
    var el = document.createElement('div');
    el.className = 'chart';
    el.id = 'chart-' + item.id;
    host.appendChild(el);
    var entry = { item: item, el: el, u: null };
    placed.push(entry);
    if (item.entity && !picked[item.entity]) {
      el.hidden = true; // folded: drawn once picked
      el.classList.add('folded');
    } else {
      entry.u = makeChart(item, el);
    }
  });
  if (!D.items.length) root.textContent = 'The recording holds no snapshot with values.';
})();
