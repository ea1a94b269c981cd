// A stand-in page until the real one is built: it asks the shell for `status` through the
// bridge, shows the answer, and lists the events the shell sends.
export function callCommand(cmd, payload = {}) {
  return window.webkit.messageHandlers.corvelle.postMessage({ cmd, payload });
}

export function listenTo(name, handler) {
  const listener = (e) => { if (e.detail.name === name) handler(e.detail.payload); };
  window.addEventListener("corvelle-event", listener);
  return Promise.resolve(() => window.removeEventListener("corvelle-event", listener));
}

window.corvelle = { callCommand, listenTo };

const root = document.getElementById("root");
const main = document.createElement("main");
const title = document.createElement("h1");
title.textContent = "Corvelle";
const note = document.createElement("p");
note.textContent = "The window is running; the page that will go here is not built yet.";
const status = document.createElement("pre");
status.textContent = "asking for status…";
const events = document.createElement("pre");
events.textContent = "events: none yet";
main.append(title, note, status, events);
root.append(main);

callCommand("status").then(
  (value) => { status.className = "ok"; status.textContent = "status: " + JSON.stringify(value); },
  (error) => { status.className = "bad"; status.textContent = "status failed: " + String(error); });
window.addEventListener("corvelle-event", (e) => {
  events.textContent = "event: " + e.detail.name + " " + JSON.stringify(e.detail.payload);
});
