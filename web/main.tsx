import { createRoot } from "react-dom/client";
import "./styles/app.css";
import { App } from "./core/App.tsx";
import { readAccessKey } from "./core/api/accessKey.ts";
import { checkQueueAhead } from "./core/offline/queueMark.ts";
import { preloadPage } from "./core/frame/routes.tsx";
import { startUp } from "./core/startup.ts";

// A signed-in page's code loads while start-up runs; whether anything waits in the offline queue
// is looked up beside it, so that the first answers need not wait for the offline store.
if (readAccessKey()) {
  preloadPage(window.location.pathname);
  void checkQueueAhead();
}

// Preact draws at once (it has no slices, transitions or strict mode), so the first draw is a plain render.
void startUp().then(() => createRoot(document.getElementById("root")!).render(<App />));
