// Helpers of the self-update pages (call and sleep are in /report.js).
// Base64 of a byte array, padded, as a page would send a chunk.
window.base64 = function (bytes) {
  var text = "";
  for (var i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
  return btoa(text);
};
