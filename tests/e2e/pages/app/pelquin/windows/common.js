// Helpers of the window-command pages (call and sleep are in /report.js).
// The inner size once it has held still for a while (resizes arrive through the X server).
window.settledSize = async function () {
  var last = null;
  var still = 0;
  for (var i = 0; i < 100 && still < 6; i++) {
    await sleep(50);
    var now = window.innerWidth + "x" + window.innerHeight;
    still = now === last ? still + 1 : 0;
    last = now;
  }
  return {width: window.innerWidth, height: window.innerHeight};
};
// Waits until the test lets the page go on (see test_window_commands.py).
window.proceed = function (step) {
  return fetch("https://localhost/__proceed/" + encodeURIComponent(step));
};
