import { lazy, Suspense } from "react";
import { BrowserRouter } from "react-router";
import { AuthProvider } from "./api/auth.tsx";
import { AppRoutes } from "./frame/routes.tsx";
import { useLanguage } from "./i18n/useLanguage.ts";
import { isDesktopShell, isInsideShell } from "./shell/bridge.ts";
import { DialogProvider } from "./ui/confirm.tsx";

// Only the shell offers updates; the prompt loads after the first draw there.
const UpdatePrompt = lazy(() => import("./update/UpdatePrompt.tsx").then(({ UpdatePrompt }) => ({ default: UpdatePrompt })));

// Only the desktop shell shows a title bar. Its empty row holds the height and
// the drag region until the buttons and title load, a moment after the first draw.
const emptyTitleBar = <div className="titlebar" data-drag-region="" />;
const TitleBar = lazy(() =>
  import("./frame/TitleBar.tsx").then(
    ({ TitleBar }) => ({ default: TitleBar }),
    () => ({ default: () => emptyTitleBar }),
  ),
);

/** The whole interface; a change of language redraws it without a reload. */
export function App() {
  // Subscribing here re-renders the whole tree; every text is looked up anew.
  const language = useLanguage();
  return (
    <AuthProvider>
      <DialogProvider>
        <BrowserRouter>
          <div className="window" data-language={language}>
            {isDesktopShell() && (
              <Suspense fallback={emptyTitleBar}>
                <TitleBar />
              </Suspense>
            )}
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
