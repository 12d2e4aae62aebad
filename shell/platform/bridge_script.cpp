#include "platform/bridge_script.h"

#include "support/json.h"

namespace mirovela::platform {

namespace {

constexpr std::string_view script_template = R"JS((() => {
  "use strict";
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, "__MIROVELA__")) return;
  const secret = @SECRET@;
  const handler = window.webkit.messageHandlers.mirovela;
  const post = handler.postMessage.bind(handler);
  const listeners = new Map();

  function invoke(name, args) {
    let message;
    try {
      message = JSON.stringify({ secret, name: String(name), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post(message).then((answer) => {
      const parsed = JSON.parse(answer);
      if (Object.prototype.hasOwnProperty.call(parsed, "error")) throw parsed.error;
      return parsed.value;
    });
  }

  function listen(name, callback) {
    const key = String(name);
    let set = listeners.get(key);
    if (!set) listeners.set(key, (set = new Set()));
    const entry = (payload) => callback({ event: key, payload });
    set.add(entry);
    return () => { set.delete(entry); };
  }

  function deliver(name, payloadText) {
    const set = listeners.get(name);
    if (!set) return;
    const payload = JSON.parse(payloadText);
    for (const entry of [...set]) {
      try { entry(payload); } catch (error) { console.error(error); }
    }
  }

  // The Web Notifications API on top of the shell's notification facility. The permission starts
  // as "default" and follows the facility's answer; "prompt" answers count as "default".
  let notificationPermission = "default";
  const permissionNames = { granted: "granted", denied: "denied" };
  function ShellNotification(title, options) {
    if (!new.target) throw new TypeError("Failed to construct 'Notification': Please use the 'new' operator.");
    const body = options && options.body !== undefined && options.body !== null ? String(options.body) : "";
    Object.defineProperty(this, "title", { value: String(title), enumerable: true });
    Object.defineProperty(this, "body", { value: body, enumerable: true });
    invoke("notification:show", { options: { title: this.title, body } }).catch(() => {});
  }
  ShellNotification.prototype.close = function () {};
  Object.defineProperty(ShellNotification, "permission", { get: () => notificationPermission, enumerable: true });
  Object.defineProperty(ShellNotification, "maxActions", { value: 0, enumerable: true });
  ShellNotification.requestPermission = function (callback) {
    return invoke("notification:request_permission", {}).then((answer) => {
      notificationPermission = permissionNames[answer] || "default";
      if (typeof callback === "function") callback(notificationPermission);
      return notificationPermission;
    });
  };
  invoke("notification:permission", {}).then(
    (answer) => { notificationPermission = answer === true ? "granted" : answer === false ? "denied" : "default"; },
    () => {});
  Object.defineProperty(window, "Notification", { value: ShellNotification, writable: true, configurable: true });

  Object.defineProperty(window, "__MIROVELA__", { value: Object.freeze({ invoke, listen }) });
  Object.defineProperty(window, "__MIROVELA_DELIVER__", { value: deliver });
})();
)JS";

} // namespace

std::string bridge_script(std::string_view secret) {
    std::string script(script_template);
    auto marker = script.find("@SECRET@");
    script.replace(marker, 8, Json(std::string(secret)).dump());
    return script;
}

std::string event_delivery_script(std::string_view event, std::string_view payload_json) {
    return "window.__MIROVELA_DELIVER__ && window.__MIROVELA_DELIVER__(" + Json(std::string(event)).dump() +
           ", " + Json(std::string(payload_json)).dump() + ");";
}

} // namespace mirovela::platform
