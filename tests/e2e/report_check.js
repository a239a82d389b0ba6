// Put before the report's own scripts by test_report_html.sh: collects script
// errors, then, once the page has drawn, counts the drawn pixels of every
// chart and heat map and writes the result into the page for --dump-dom.
window.zoltCheckErrors = [];
window.addEventListener('error', function (e) { window.zoltCheckErrors.push(String(e.message)); });
// A canvas' pixels, read from a copy made for reading.
function zoltPixels(c, x, y, w, h) {
  var copy = document.createElement('canvas');
  copy.width = c.width;
  copy.height = c.height;
  var ctx = copy.getContext('2d', { willReadFrequently: true });
  ctx.drawImage(c, 0, 0);
  return ctx.getImageData(x, y, w, h).data;
}
window.addEventListener('load', function () {
  setTimeout(function () {
    var lines = ['errors ' + window.zoltCheckErrors.length].concat(window.zoltCheckErrors);
    document.querySelectorAll('.chart, .heat').forEach(function (el) {
      if (el.classList.contains('folded')) return lines.push('folded ' + el.id + (el.hidden ? ' hidden' : ' shown'));
      var drawn = 0;
      el.querySelectorAll(el.classList.contains('heat') ? 'canvas.heat-plot' : 'canvas').forEach(function (c) {
        var heat = el.classList.contains('heat');
        // A heat map's cells lie right of its labels and above its time axis.
        var d = heat ? zoltPixels(c, +c.dataset.left, 0, +c.dataset.plotW, +c.dataset.plotH)
                     : zoltPixels(c, 0, 0, c.width, c.height);
        for (var i = 0; i < d.length; i += 4) {
          var spread = Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]);
          // Lines are drawn in colour over grey axes; cells in any shade but white.
          if (d[i + 3] > 0 && (heat ? d[i] + d[i + 1] + d[i + 2] < 750 : spread > 40)) drawn++;
        }
      });
      lines.push(el.id + ' ' + drawn);
    });
    // Each heat map's first row across the plot: runs of colours of its scale
    // (v) and of colours the scale does not have (n), as fractions of the width.
    document.querySelectorAll('.heat').forEach(function (el) {
      var c = el.querySelector('canvas.heat-plot'), sc = el.querySelector('canvas.heat-scale');
      if (!c || !sc) return lines.push('row0 ' + el.id + ' no scale');
      var scale = {}, s = zoltPixels(sc, 0, 0, sc.width, 1);
      for (var i = 0; i < s.length; i += 4) scale[s[i] + ',' + s[i + 1] + ',' + s[i + 2]] = 1;
      var w = +c.dataset.plotW, row = zoltPixels(c, +c.dataset.left, 0, w, 1);
      var runs = [], last = null;
      for (var x = 0; x < w; x++) {
        var k = scale[row[x * 4] + ',' + row[x * 4 + 1] + ',' + row[x * 4 + 2]] ? 'v' : 'n';
        if (k !== last) runs.push([k, x]);
        last = k;
      }
      lines.push('row0 ' + el.id + ' ' + runs.map(function (r) { return r[0] + (r[1] / w).toFixed(3); }).join(' '));
      lines.push('note ' + el.id + ' ' + el.querySelector('.heat-note').textContent);
    });
    // Left of each line chart's plot: the columns with ink, in runs. The axis
    // title and the tick labels are two runs when they do not touch.
    document.querySelectorAll('.chart').forEach(function (el) {
      var over = el.querySelector('.u-over'), c = el.querySelector('canvas');
      if (!over || !c) return;
      // Up to the tick marks, which stand 10 pixels out of the plot.
      var L = Math.round((over.offsetLeft - 11) * devicePixelRatio), top = Math.round(over.offsetTop * devicePixelRatio);
      var H = Math.round(over.offsetHeight * devicePixelRatio);
      // Glyphs of one text stand a pixel or two apart: a gap of 4 parts texts.
      var d = zoltPixels(c, 0, top, L, H), runs = 0, blank = 99;
      for (var x = 0; x < L; x++) {
        var ink = false;
        for (var y = 0; y < H && !ink; y++) ink = d[(y * L + x) * 4 + 3] > 128;
        if (ink && blank >= 4) runs++;
        blank = ink ? 0 : blank + 1;
      }
      lines.push('leftaxis ' + el.id + ' ' + runs);
    });
    // The summary: its rows, above the charts, and shown.
    var sm = document.getElementById('summary'), ch = document.getElementById('charts');
    if (sm)
        lines.push('summary ' + (sm.querySelectorAll('table.summary tr').length - 1) + ' ' +
                   (ch && sm.getBoundingClientRect().bottom <= ch.getBoundingClientRect().top
                        ? 'first'
                        : 'not first') +
                   ' ' + (sm.offsetHeight > 0 ? 'shown' : 'hidden'));
    // What a chart draws: its value range and the series of its legend.
    function legend(el) {
      return Array.prototype.map.call(el.querySelectorAll('.u-legend .u-series .u-label'), function (l) {
        return l.textContent;
      }).slice(1).join(',');
    }
    document.querySelectorAll('.chart').forEach(function (el) {
      if (el.dataset.yRange) lines.push('yrange ' + el.id + ' ' + el.dataset.yRange);
      if (!el.hidden) lines.push('legend ' + el.id + ' ' + legend(el));
    });
    document.querySelectorAll('p.section-note').forEach(function (p) {
      lines.push('section-note ' + p.closest('section').id + ' ' + p.textContent);
    });
    // The pickers: the boxes ticked, the folded line; then the folded box of
    // each ticked and the first ticked one cleared, and what is drawn after.
    document.querySelectorAll('.picker').forEach(function (pk) {
      var ticked = Array.prototype.filter.call(pk.querySelectorAll('input'), function (b) { return b.checked; });
      lines.push('picker ' + pk.id + ' ' + ticked.map(function (b) { return b.dataset.name; }).join(','));
      var fold = pk.querySelector('details.fold summary');
      lines.push('fold ' + pk.id + ' ' + (fold ? fold.textContent : ''));
    });
    document.querySelectorAll('.picker').forEach(function (pk) {
      var folded = pk.querySelector('details.fold input'), first = pk.querySelector('.pick-moved input');
      [[folded, true], [first, false]].forEach(function (a) {
        if (!a[0]) return;
        a[0].checked = a[1];
        a[0].dispatchEvent(new Event('change'));
      });
    });
    setTimeout(function () {
    document.querySelectorAll('.chart').forEach(function (el) {
      var c = el.querySelector('canvas'), drawn = 0;
      if (el.hidden || !c) return lines.push('after ' + el.id + (el.hidden ? ' hidden' : ' none'));
      var d = zoltPixels(c, 0, 0, c.width, c.height);
      for (var i = 0; i < d.length; i += 4)
        if (d[i + 3] > 0 && Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) > 40) drawn++;
      lines.push('after ' + el.id + ' ' + (drawn > 0 ? 'drawn' : 'blank') + ' ' + legend(el) +
                 (el.dataset.yRange ? ' y ' + el.dataset.yRange : ''));
    });
    var pre = document.createElement('pre');
    pre.id = 'zolt-check';
    pre.textContent = lines.join('\n');
    document.body.appendChild(pre);
    }, 200);
  }, 200);
});
