// Helpers of the sign-in pages (call and sleep are in /report.js).
// A report that survives the page being replaced right after it is sent.
window.reportKept = function (name, value) {
  return fetch("https://localhost/__report/" + encodeURIComponent(name), {
    method: "POST",
    keepalive: true,
    headers: {"Content-Type": "text/plain"},
    body: JSON.stringify(value === undefined ? null : value),
  });
};
// Asks the test to do something (see test_signin_commands.py) and waits until it is done.
window.step = function (name) {
  return fetch("https://localhost/__step/" + encodeURIComponent(name));
};
