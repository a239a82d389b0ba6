// Put before the report's own scripts by test_report_html.sh: collects script
// errors, then, once the page has drawn, counts the drawn pixels of every
// chart and heat map and writes the result into the page for --dump-dom.
window.zoltCheckErrors = [];
window.addEventListener('error', function (e) { window.zoltCheckErrors.push(String(e.message)); });
window.addEventListener('load', function () {
  setTimeout(function () {
    var lines = ['errors ' + window.zoltCheckErrors.length].concat(window.zoltCheckErrors);
    document.querySelectorAll('.chart, .heat').forEach(function (el) {
      var drawn = 0;
      el.querySelectorAll('canvas').forEach(function (c) {
        var heat = el.classList.contains('heat');
        // A heat map's cells lie right of its labels and above its axis and scale.
        var d = heat ? c.getContext('2d').getImageData(80, 0, c.width - 92, c.height - 40).data
                     : c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        for (var i = 0; i < d.length; i += 4) {
          var spread = Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]);
          // Lines are drawn in colour over grey axes; cells in any shade but white.
          if (d[i + 3] > 0 && (heat ? d[i] + d[i + 1] + d[i + 2] < 750 : spread > 40)) drawn++;
        }
      });
      lines.push(el.id + ' ' + drawn);
    });
    var pre = document.createElement('pre');
    pre.id = 'zolt-check';
    pre.textContent = lines.join('\n');
    document.body.appendChild(pre);
  }, 200);
});
