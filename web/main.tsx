import { startTransition, StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/app.css";
import { App } from "./core/App.tsx";
import { readAccessKey } from "./core/api/accessKey.ts";
import { preloadPage } from "./core/frame/routes.tsx";
import { startUp } from "./core/startup.ts";

// A signed-in page's code loads while start-up runs.
if (readAccessKey()) preloadPage(window.location.pathname);

void startUp().then(() => {
  const root = createRoot(document.getElementById("root")!);
  // As a transition the first draw is built in slices that leave the main thread free between
  // them (a slow phone otherwise spends one long task on the frame and its page).
  startTransition(() =>
    root.render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  );
});
