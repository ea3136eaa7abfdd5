// The HTML report's script (flp-decode --html), inlined into the page by
// embed_page.cmake, which puts the files of page/ one after the other, in
// the order exports/CMakeLists.txt lists them, inside one function: they
// share its scope. It paints the fixes the page holds, pans and zooms the
// map by mouse, keyboard and touch, colours the track by a value, shows a
// fix's values when it is hovered, selects a time window in the panel and
// summarises it, keeps the view in the link, and lists the anomalies, gaps
// and log findings, each a way to its fix. Plain script, no library, no
// request. This file, the last, sets the parts up in order.
setUpFixes();
setUpMap();
setUpMapKeys();
setUpFit();
setUpColour();
listFindings();
listLog();
restyleFixes();
setUpPanel();
apply();
setUpText();
setUpLink();
document.documentElement.setAttribute('data-ready', 'true');
