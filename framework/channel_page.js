// The page's side of the command channel, in the page's own world of the top frame. It holds
// no secret: it turns invoke() into a request event on its document, which the channel's
// own script world carries to the shell, and resolves each promise from its reply event.
// It offers invoke/callback/uncallback/dispatch to the global script API. Replies are
// {"v": value}, or {"fetch": id} for a large answer that it then pulls in pieces; failures
// reach the caller as their plain text.
(function () {
  'use strict';
  if (window.__OSTEL_IPC__) return;
  var FETCH = '@FETCH@';
  // Taken now, before the page's own code can replace them.
  var doc = document;
  var CustomEvent_ = CustomEvent;
  var dispatchEvent = EventTarget.prototype.dispatchEvent;
  var call = Function.prototype.call;
  var stringify = JSON.stringify, parse = JSON.parse;
  var btoa_ = window.btoa.bind(window), atob_ = window.atob.bind(window);
  var fromCharCode = String.fromCharCode;
  var Promise_ = Promise, Map_ = Map, Uint8Array_ = Uint8Array, TextDecoder_ = TextDecoder;
  var isView = ArrayBuffer.isView, ArrayBuffer_ = ArrayBuffer;
  var pending = new Map_();
  var callbacks = new Map_();
  var queued = [];
  var transport = false;
  var nextRequest = 1, nextCallback = 1;

  function emitOn(name, detail) {
    var event = new CustomEvent_(name, {detail: detail, cancelable: true});
    // False when a listener called preventDefault: the transport's way of taking it.
    return !call.call(dispatchEvent, doc, event);
  }
  function toBase64(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000)
      text += fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa_(text);
  }
  function fromBase64(text) {
    var raw = atob_(text), bytes = new Uint8Array_(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }
  function errorText(e) {
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }

  doc.addEventListener('ostel-ipc-reply', function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string') return;
    var space = detail.indexOf(' ');
    var id = +detail.slice(0, space);
    var waiter = pending.get(id);
    if (!waiter) return;
    pending.delete(id);
    var text = detail.slice(space + 2);
    if (detail.charAt(space + 1) !== 'v') return waiter.reject(text);
    var answer;
    try { answer = parse(text); } catch (e) { return waiter.reject('the shell gave no answer'); }
    waiter.resolve(answer);
  });
  doc.addEventListener('ostel-ipc-ready', function () {
    transport = true;
    var waiting = queued;
    queued = [];
    for (var i = 0; i < waiting.length; i++) emitOn('ostel-ipc-request', waiting[i]);
  });

  function send(cmd, payload) {
    var id = nextRequest++;
    // The id first: the transport reads it from the text's start.
    var message = {id: id, cmd: String(cmd)};
    if (payload instanceof ArrayBuffer_) payload = new Uint8Array_(payload);
    if (isView(payload)) {
      message.bytes = toBase64(new Uint8Array_(payload.buffer, payload.byteOffset, payload.byteLength));
    } else {
      message.args = payload === undefined ? {} : payload;
    }
    var text;
    try { text = stringify(message); } catch (e) { return Promise_.reject(errorText(e)); }
    return new Promise_(function (resolve, reject) {
      pending.set(id, {resolve: resolve, reject: reject});
      // The transport's world may start after this one; it then takes the queue when ready.
      if (!emitOn('ostel-ipc-request', text) && !transport) queued.push(text);
    });
  }
  function pull(id) {
    var pieces = [], size = 0;
    function next(offset) {
      return send(FETCH, {id: id, offset: offset}).then(function (reply) {
        var piece = fromBase64(reply.v.data);
        pieces.push(piece);
        size += piece.length;
        if (!reply.v.last) return next(offset + piece.length);
        var all = new Uint8Array_(size), at = 0;
        pieces.forEach(function (p) { all.set(p, at); at += p.length; });
        return parse(new TextDecoder_().decode(all));
      });
    }
    return next(0);
  }
  function invoke(cmd, payload) {
    return send(cmd, payload).then(function (reply) {
      return 'fetch' in reply ? pull(reply.fetch) : reply.v;
    });
  }
  function callback(fn) {
    var id = nextCallback++;
    callbacks.set(id, fn);
    return id;
  }
  function uncallback(id) { callbacks.delete(id); }
  function dispatch(event, payload, ids) {
    ids.forEach(function (id) {
      var fn = callbacks.get(id);
      if (!fn) return;
      try { fn({event: event, id: id, payload: payload}); } catch (e) { console.error(e); }
    });
  }
  Object.defineProperty(window, '__OSTEL_IPC__', {
    value: Object.freeze({invoke: invoke, callback: callback, uncallback: uncallback, dispatch: dispatch}),
    writable: false, configurable: false, enumerable: false
  });
})();
