// The page's one global of the framework, window.__OSTEL_API__. It speaks to the shell
// only through the page's side of the framework's channel (window.__OSTEL_IPC__), which runs
// before it in every main frame; without it, it defines nothing.
(function () {
  'use strict';
  var ipc = window.__OSTEL_IPC__;
  if (!ipc || window.__OSTEL_API__) return;

  // Resolves with the answer's JSON value; rejects with the error text as a plain string.
  // args: an object, or a Uint8Array / ArrayBuffer sent as raw bytes.
  function invoke(cmd, args) {
    return ipc.invoke(cmd, args);
  }

  function unlisten(event, id) {
    ipc.uncallback(id);
    return invoke('plugin:event|unlisten', {event: event, eventId: id});
  }

  // handler receives {event, id, payload}; resolves with a function that unlistens.
  function listen(event, handler) {
    var id = ipc.callback(handler);
    return invoke('plugin:event|listen', {event: event, handler: id}).then(
      function () {
        return function () { return unlisten(event, id); };
      },
      function (error) {
        ipc.uncallback(id);
        throw error;
      });
  }

  // To every listener of every webview.
  function emit(event, payload) {
    return invoke('plugin:event|emit', {event: event, payload: payload});
  }

  // To the listeners of the webview labelled target.
  function emitTo(target, event, payload) {
    return invoke('plugin:event|emit_to', {target: target, event: event, payload: payload});
  }

  Object.defineProperty(window, '__OSTEL_API__', {
    value: Object.freeze({
      core: Object.freeze({invoke: invoke}),
      event: Object.freeze({listen: listen, unlisten: unlisten, emit: emit, emitTo: emitTo})
    }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();
