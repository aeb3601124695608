// Helpers of the self-update pages: each call's outcome as {value} or {error}.
window.call = async function (name, args) {
  try {
    var value = await window.__OSTEL_API__.core.invoke(name, args);
    return {value: value === undefined ? null : value};
  } catch (e) {
    return {error: typeof e === "string" ? e : String(e)};
  }
};
window.sleep = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
// Base64 of a byte array, padded, as a page would send a chunk.
window.base64 = function (bytes) {
  var text = "";
  for (var i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
  return btoa(text);
};
