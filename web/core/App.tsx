import { BrowserRouter } from "react-router";
import { AuthProvider } from "./api/auth.tsx";
import { AppRoutes } from "./frame/routes.tsx";
import { TitleBar } from "./frame/TitleBar.tsx";
import { UpdatePrompt } from "./update/UpdatePrompt.tsx";
import { useLanguage } from "./i18n/useLanguage.ts";
import { DialogProvider } from "./ui/confirm.tsx";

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
            <UpdatePrompt />
          </div>
        </BrowserRouter>
      </DialogProvider>
    </AuthProvider>
  );
}
