// Test pages send what they observe back to the test server.
window.report = function (name, value) {
  return fetch("https://localhost/__report/" + encodeURIComponent(name), {
    method: "POST",
    headers: {"Content-Type": "text/plain"},
    body: JSON.stringify(value === undefined ? null : value),
  });
};
