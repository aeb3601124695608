// The native end of the command channel, as seen from the page: it runs in a script world of
// its own in the top frame only, where the message handler is registered, so no page script
// and no sub-frame can reach the handler. Page code in the main world asks by dispatching an
// "ostel-ipc-request" event on its own document (detail: the request's JSON text, which
// begins with its id: {"id":N,...}); this world sends the request with the address of its
// own document, read with this world's built-ins, and answers with an "ostel-ipc-reply"
// event (detail: "ID v ANSWER-JSON" or "ID e ERROR-TEXT").
(function () {
  'use strict';
  var doc = document, loc = location;
  // Looked up at each request (this world's window is out of the page's reach): WebKit may
  // register the handler for this world only after this script ran at document start.
  function handler() {
    var handlers = window.webkit && window.webkit.messageHandlers;
    return handlers && handlers['@HANDLER@'];
  }

  function reply(id, kind, text) {
    doc.dispatchEvent(new CustomEvent('ostel-ipc-reply', {detail: id + ' ' + kind + text}));
  }
  function errorText(e) {
    return e && typeof e.message === 'string' ? e.message : String(e);
  }

  doc.addEventListener('ostel-ipc-request', function (event) {
    var request = event.detail;
    if (typeof request !== 'string') return;
    // The id leads the text, so the text goes on as it came: a megabyte update chunk is
    // neither cut nor joined (each would copy it). The shell ignores the id.
    var lead = /^\{"id":([1-9][0-9]{0,15}),/.exec(request.slice(0, 24));
    if (!lead) return;
    // Tells the page's side that a transport took the request.
    event.preventDefault();
    var id = lead[1];
    // Only the origin: the grants accept every path, query and fragment of an origin, and
    // a page can make its path megabytes long.
    var address = loc.protocol + '//' + loc.host;
    var to = handler();
    // Never left unanswered, even without a handler.
    if (!to) return reply(id, 'e', 'the shell\'s command channel is not available here');
    // A flag (w: well-formed) with the address, and the request. WebKit would hand a lone
    // surrogate to the shell as U+FFFD; the flag lets the shell refuse such a request
    // instead of reading another text than the page sent. A short request goes joined to
    // them by a blank (WebKit carries one text faster than two), a long one as a second
    // text, so that it is not copied into a new one.
    var head = (request.isWellFormed() ? 'w' : 'x') + address;
    var message = request.length < 65536 ? head + ' ' + request : [head, request];
    to.postMessage(message).then(function (answer) {
      if (typeof answer === 'string') reply(id, 'v', answer);
      else reply(id, 'e', 'the shell gave no answer');
    }, function (e) {
      reply(id, 'e', errorText(e));
    });
  });
  // For requests the page's side queued before this world ran.
  doc.dispatchEvent(new CustomEvent('ostel-ipc-ready'));
})();
