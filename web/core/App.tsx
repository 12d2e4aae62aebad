import { lazy, Suspense } from "react";
import { BrowserRouter } from "react-router";
import { AuthProvider } from "./api/auth.tsx";
import { AppRoutes } from "./frame/routes.tsx";
import { TitleBar } from "./frame/TitleBar.tsx";
import { useLanguage } from "./i18n/useLanguage.ts";
import { isInsideShell } from "./shell/bridge.ts";
import { DialogProvider } from "./ui/confirm.tsx";

// Only the shell offers updates; the prompt loads after the first draw there.
const UpdatePrompt = lazy(() => import("./update/UpdatePrompt.tsx").then(({ UpdatePrompt }) => ({ default: UpdatePrompt })));

/** The whole interface; a change of language redraws it without a reload. */
export function App() {
  // Subscribing here re-renders the whole tree; every text is looked up anew.
  const language = useLanguage();
  return (
    <AuthProvider>
      <DialogProvider>
        <BrowserRouter>
          <div className="window" data-language={language}>
            <TitleBar />
            <div className="window-content">
              <AppRoutes />
            </div>
            {isInsideShell() && (
              <Suspense fallback={null}>
                <UpdatePrompt />
              </Suspense>
            )}
          </div>
        </BrowserRouter>
      </DialogProvider>
    </AuthProvider>
  );
}
