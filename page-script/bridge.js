// The shell's page script: the speech bridge and the launcher guard. It runs at document
// start in the main frame, after a prefix that sets __OSL_PANEL_URL. The platform domain
// is filled in by the build (page-script/CMakeLists.txt).

// Speech bridge: turns the panel's "ostel.tts.*" messages into the shell's speech commands,
// so that the panel's web code runs unchanged.
(function () {
  'use strict';
  if (window.__OSTEL_DESKTOP_BRIDGE_INSTALLED__) return;
  window.__OSTEL_DESKTOP_BRIDGE_INSTALLED__ = true;
  window.__OSTEL_DESKTOP__ = true;

  var PLATFORM_DOMAIN = '@OSTEL_PLATFORM_DOMAIN@';
  var MAX_TEXT = 400;
  var DEFAULT_LANG = 'fa-IR';
  var DEFAULT_RATE = 1.0;
  // Taken now: the page's own code runs later and may replace these globals.
  var PromiseCtor = window.Promise;
  var URLCtor = window.URL;

  var probed = false;
  var available = false;

  function ignoreOutcome(answer) {
    // An unhandled rejection would reach the page's own "unhandledrejection" handlers.
    try {
      if (answer && typeof answer.then === 'function') answer.then(null, function () {});
    } catch (e) {}
  }

  function invoke(name, args) {
    try {
      var api = window.__OSTEL_API__;
      if (!api || !api.core || typeof api.core.invoke !== 'function') return undefined;
      return api.core.invoke(name, args);
    } catch (e) {
      return undefined;
    }
  }

  function probe() {
    if (probed) return PromiseCtor.resolve(available);
    probed = true;
    var answer = invoke('tts_available', {});
    return new PromiseCtor(function (resolve) {
      function unavailable() {
        available = false;
        resolve(false);
      }
      try {
        if (!answer || typeof answer.then !== 'function') {
          unavailable();
          return;
        }
        answer.then(function (value) {
          available = !!value;
          resolve(available);
        }, unavailable);
      } catch (e) {
        unavailable();
      }
    });
  }

  function ownOrigin() {
    try {
      if (typeof window.origin === 'string') return window.origin;
      return window.location.origin;
    } catch (e) {
      return undefined;
    }
  }

  function endsWith(text, tail) {
    return text.length >= tail.length && text.slice(text.length - tail.length) === tail;
  }

  function acceptedOrigin(origin) {
    if (typeof origin !== 'string') return false;
    if (origin === ownOrigin()) return true;
    var host;
    try {
      host = new URLCtor(origin).hostname;
    } catch (e) {
      return false;
    }
    return host === PLATFORM_DOMAIN || endsWith(host, '.' + PLATFORM_DOMAIN) ||
        host === 'localhost' || host === '127.0.0.1';
  }

  function speechText(value) {
    if (typeof value !== 'string') return '';
    var text = value.slice(0, MAX_TEXT);
    // A cut through a surrogate pair leaves half a character, which no JSON reader on
    // the native side accepts: the whole speech would be refused.
    var last = text.charCodeAt(text.length - 1);
    if (text.length === MAX_TEXT && last >= 0xd800 && last <= 0xdbff) {
      text = text.slice(0, MAX_TEXT - 1);
    }
    return text.trim();
  }

  function speak(data) {
    var text = speechText(data.text);
    if (!text) return;
    var lang = typeof data.lang === 'string' ? data.lang : DEFAULT_LANG;
    var rate = data.rate;
    if (!(typeof rate === 'number' && rate > 0 && rate <= 2)) rate = DEFAULT_RATE;
    probe().then(function (ok) {
      if (ok) ignoreOutcome(invoke('tts_speak', {text: text, lang: lang, rate: rate}));
    });
  }

  function stop() {
    // Only after a probe found speech: a stop must never start one.
    if (available) ignoreOutcome(invoke('tts_stop', {}));
  }

  function ping(source, origin) {
    probe().then(function (ok) {
      // No pong while speech is unavailable: the panel then keeps its own speech.
      if (!ok) return;
      try {
        (source || window).postMessage({type: 'ostel.tts.pong'}, origin === 'null' ? '*' : origin);
      } catch (e) {}
    });
  }

  window.addEventListener('message', function (event) {
    try {
      var data = event.data;
      if (!data || typeof data.type !== 'string' || data.type.indexOf('ostel.tts.') !== 0) return;
      if (!acceptedOrigin(event.origin)) return;
      if (data.type === 'ostel.tts.speak') {
        speak(data);
      } else if (data.type === 'ostel.tts.stop') {
        stop();
      } else if (data.type === 'ostel.tts.ping') {
        ping(event.source, event.origin);
      }
    } catch (e) {}
  });
})();

// Launcher guard: a window that lands on the platform's launcher entry page instead of its
// panel goes back to the panel, a few times at most, so that it can never loop.
(function () {
  'use strict';
  var URLCtor = window.URL;
  var KEEP_PARAMETERS =
      ['auth', 'next', 'redirect', 'share', 'ostel_sso', 'signin', 'login', 'ticket'];
  var LAUNCHER_ENTRY_PATHS = ['', '/', '/index.html', '/index.htm', '/home'];
  var BROWSER_PATH = '/app/browser';
  var BOUNCE_KEY = 'ostel.scope.bounce';
  var BOUNCE_WINDOW_MS = 15000;
  var BOUNCE_LIMIT = 3;
  var FALLBACK_PARAMETER = 'oslb';
  var FALLBACK_LIMIT = 2;

  function isLauncherEntry(path) {
    return LAUNCHER_ENTRY_PATHS.indexOf(path) !== -1;
  }

  // The address to send the window back to, or '' to leave it alone. No side effects.
  function scopeTarget(start, here, referrer) {
    var startUrl;
    var hereUrl;
    try {
      startUrl = new URLCtor(start);
      hereUrl = new URLCtor(here);
    } catch (e) {
      return '';
    }
    // Opaque origins serialize alike but are never the same origin.
    if (startUrl.origin === 'null' || hereUrl.origin !== startUrl.origin) return '';
    var panel = /^\/app\/([^\/]+)/.exec(startUrl.pathname);
    if (!panel) return '';
    var ownPath = '/app/' + panel[1];
    if (ownPath === BROWSER_PATH) return '';
    var path = hereUrl.pathname;
    if (path === ownPath || path.indexOf(ownPath + '/') === 0) return '';
    for (var i = 0; i < KEEP_PARAMETERS.length; i++) {
      if (hereUrl.searchParams.has(KEEP_PARAMETERS[i])) return '';
    }
    if (isLauncherEntry(path)) return startUrl.href;
    if (typeof referrer === 'string' && referrer !== '') {
      try {
        var from = new URLCtor(referrer);
        if (from.origin === startUrl.origin && isLauncherEntry(from.pathname)) {
          return startUrl.href;
        }
      } catch (e) {}
    }
    return '';
  }

  function queryFallback(here, target) {
    try {
      var found = /[?&]oslb=(\d+)/.exec(here);
      var seen = found ? Number(found[1]) | 0 : 0;
      if (seen >= FALLBACK_LIMIT) return;
      var next = new URLCtor(target);
      next.searchParams.set(FALLBACK_PARAMETER, String(seen + 1));
      window.location.replace(next.href);
    } catch (e) {}
  }

  try {
    if (window.__OSL_SCOPE_GUARD__) return;
    window.__OSL_SCOPE_GUARD__ = true;
    window.__oslScopeTarget = scopeTarget;

    if (window.top !== window.self) return;
    var start = window.__OSL_PANEL_URL;
    if (typeof start !== 'string' || start === '') return;
    var here = String(window.location.href);
    var referrer = '';
    try {
      referrer = String(document.referrer || '');
    } catch (e) {}
    var target = scopeTarget(start, here, referrer);
    if (!target) return;
  } catch (e) {
    return;
  }

  try {
    var store = window.sessionStorage;
    var now = Date.now();
    var count = 0;
    var stored = store.getItem(BOUNCE_KEY);
    if (typeof stored === 'string' && stored !== '') {
      var record = JSON.parse(stored);
      if (record && typeof record.t === 'number' && now - record.t < BOUNCE_WINDOW_MS &&
          typeof record.n === 'number') {
        count = record.n | 0;
      }
    }
    if (count >= BOUNCE_LIMIT) return;
    store.setItem(BOUNCE_KEY, JSON.stringify({n: count + 1, t: now}));
  } catch (e) {
    queryFallback(here, target);
    return;
  }
  try {
    window.location.replace(target);
  } catch (e) {}
})();
