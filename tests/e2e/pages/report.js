// Test pages send what they observe back to the test server.
window.report = function (name, value) {
  return fetch("https://localhost/__report/" + encodeURIComponent(name), {
    method: "POST",
    headers: {"Content-Type": "text/plain"},
    body: JSON.stringify(value === undefined ? null : value),
  });
};

// A command's outcome as {value} or {error}, for a page to report.
window.call = async function (name, args) {
  try {
    var value = await window.__OSTEL_API__.core.invoke(name, args);
    return {value: value === undefined ? null : value};
  } catch (e) {
    return {error: typeof e === "string" ? e : String(e)};
  }
};
window.sleep = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
