// What one invoke answered: {ok: value} or {error: what the promise was rejected with}.
// The rejection goes into the report as it came, so a non-string error shows up as such.
window.outcome = async function (name, args) {
  try {
    return {ok: await window.__OSTEL_API__.core.invoke(name, args)};
  } catch (e) {
    return {error: e};
  }
};

// Runs [label, name, args] probes one after the other; their outcomes by label.
window.outcomes = async function (probes) {
  const results = {};
  for (const [label, name, args] of probes) results[label] = await outcome(name, args);
  return results;
};
