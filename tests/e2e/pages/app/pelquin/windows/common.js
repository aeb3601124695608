// Helpers of the window-command pages: each call's outcome as {value} or {error}.
window.call = async function (name, args) {
  try {
    var value = await window.__OSTEL_API__.core.invoke(name, args);
    return {value: value === undefined ? null : value};
  } catch (e) {
    return {error: typeof e === "string" ? e : String(e)};
  }
};
window.sleep = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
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
