/*
 * Builds the script that gives a page its bridge to the shell, and the short scripts that push
 * events into that page. Calls go out through invoke, whose message text has the shape
 * open_envelope reads, and the answer comes back as JSON text holding either an error or a value.
 * Events come in through the deliver function, which runs the callbacks registered with listen.
 * The bridge script has to run before the page's own scripts, and before an event script can have
 * any effect.
 */
#include "platform/bridge_script.h"

#include "support/json.h"

namespace mirovela::platform {

namespace {

// The first test keeps the bridge to the top frame and makes a second run in the same window do
// nothing, so registered listeners survive. Each listen call wraps its callback in a new entry: a
// callback registered twice runs twice, and each returned function removes just its own entry.
// Delivery walks a copy of the set, so callbacks may add or remove listeners meanwhile without
// changing the current round, and one that throws does not stop the rest. They all receive the
// same parsed payload object. The two bridge globals are defined without writable or configurable,
// so the page cannot reassign them.
constexpr std::string_view script_template = R"JS((() => {
  "use strict";
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, "__MIROVELA__")) return;
  // Every built-in the bridge relies on is taken now, before any page script runs, so that a page
  // replacing JSON.stringify, Function.prototype.call or Promise.prototype.then later neither sees
  // the secret nor changes what is sent. The secret itself only ever appears inside the finished
  // message text, which goes straight to the message handler.
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const hasOwn = Object.prototype.hasOwnProperty;
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const then = Promise.prototype.then;
  const reject = Promise.reject.bind(Promise);
  const toText = String;
  const mapGet = Map.prototype.get, mapSet = Map.prototype.set;
  const setAdd = Set.prototype.add, setDelete = Set.prototype.delete, setValues = Set.prototype.values;
  const arrayFrom = Array.from;
  const logError = console.error;
  const handler = window.webkit.messageHandlers.mirovela;
  const postMessage = handler.postMessage;
  const post = (text) => apply(postMessage, handler, [text]);
  const envelopeStart = @ENVELOPE_START@;
  const listeners = new Map();

  function invoke(name, args) {
    let message;
    try {
      // The arguments are encoded on their own: page code that runs while they are encoded (a
      // toJSON method, a getter) never holds the envelope.
      const argsText = args === undefined ? "{}" : apply(stringify, JSON, [args]);
      if (typeof argsText !== "string") return reject("аргументы команды не переводятся в JSON");
      message = envelopeStart + apply(stringify, JSON, [toText(name)]) + ",\"args\":" + argsText + "}";
    } catch (error) {
      return reject(toText(error));
    }
    return apply(then, post(message), [(answer) => {
      const parsed = apply(parse, JSON, [answer]);
      if (apply(hasOwn, parsed, ["error"])) throw parsed.error;
      return parsed.value;
    }]);
  }

  function listen(name, callback) {
    const key = toText(name);
    let set = apply(mapGet, listeners, [key]);
    if (!set) apply(mapSet, listeners, [key, (set = new Set())]);
    const entry = (payload) => callback({ event: key, payload });
    apply(setAdd, set, [entry]);
    return () => { apply(setDelete, set, [entry]); };
  }

  function deliver(name, payloadText) {
    const set = apply(mapGet, listeners, [name]);
    if (!set) return;
    const payload = apply(parse, JSON, [payloadText]);
    for (const entry of arrayFrom(apply(setValues, set, []))) {
      try { entry(payload); } catch (error) { apply(logError, console, [error]); }
    }
  }

  // The Web Notifications API on top of the shell's notification facility. The permission starts
  // as "default" and follows the facility's answer; "prompt" answers count as "default".
  let notificationPermission = "default";
  const permissionNames = freeze({ __proto__: null, granted: "granted", denied: "denied" });
  function ShellNotification(title, options) {
    if (!new.target) throw new TypeError("Failed to construct 'Notification': Please use the 'new' operator.");
    const body = options && options.body !== undefined && options.body !== null ? toText(options.body) : "";
    defineProperty(this, "title", { value: toText(title), enumerable: true });
    defineProperty(this, "body", { value: body, enumerable: true });
    apply(then, invoke("notification:show", { options: { title: this.title, body } }), [undefined, () => {}]);
  }
  ShellNotification.prototype.close = function () {};
  defineProperty(ShellNotification, "permission", { get: () => notificationPermission, enumerable: true });
  defineProperty(ShellNotification, "maxActions", { value: 0, enumerable: true });
  ShellNotification.requestPermission = function (callback) {
    return apply(then, invoke("notification:request_permission", {}), [(answer) => {
      notificationPermission = permissionNames[answer] || "default";
      if (typeof callback === "function") callback(notificationPermission);
      return notificationPermission;
    }]);
  };
  apply(then, invoke("notification:permission", {}), [
    (answer) => { notificationPermission = answer === true ? "granted" : answer === false ? "denied" : "default"; },
    () => {}]);
  defineProperty(window, "Notification", { value: ShellNotification, writable: true, configurable: true });

  defineProperty(window, "__MIROVELA__", { value: freeze({ invoke, listen }) });
  defineProperty(window, "__MIROVELA_DELIVER__", { value: deliver });
})();
)JS";

} // namespace

// The result contains the secret in readable form, so it has to be handled as carefully as the
// secret itself. The same secret must later be given to open_envelope, or the messages of this
// page are refused.
std::string bridge_script(std::string_view secret) {
    std::string script(script_template);
    // The beginning of every message, secret included, as one string literal of the script.
    constexpr std::string_view marker = "@ENVELOPE_START@";
    // This is deliberately unfinished JSON: for the secret ab it reads {"secret":"ab","name": and
    // invoke adds the quoted name, the arguments and the closing brace. Encoding the secret keeps
    // a quote or backslash in it from ending the string early.
    auto start = "{\"secret\":" + Json(std::string(secret)).dump() + ",\"name\":";
    // The second encoding turns that JSON fragment into a JavaScript string literal, quotes
    // included, which is why the marker stands unquoted in the template. The marker must stay in
    // the template under the same spelling: if find returned npos, replace would throw
    // std::out_of_range. Only its first occurrence is replaced.
    script.replace(script.find(marker), marker.size(), Json(start).dump());
    return script;
}

// payload_json must already be JSON text. If the event has listeners, deliver parses it before
// calling them, so malformed text throws and no callback runs; without listeners it is not parsed
// at all. The event name must equal the name given to listen exactly.
std::string event_delivery_script(std::string_view event, std::string_view payload_json) {
    // The test in front makes the script do nothing in a document where the bridge was not set up.
    // The payload is encoded once more so that it arrives as a string for deliver to parse: event
    // tick with {"n":1} passes "tick" and "{\"n\":1}".
    return "window.__MIROVELA_DELIVER__ && window.__MIROVELA_DELIVER__(" + Json(std::string(event)).dump() +
           ", " + Json(std::string(payload_json)).dump() + ");";
}

} // namespace mirovela::platform
