// A page built only for the browser tests: the question dialog with a question
// no page asks (three answers) and the connection banner, mounted as the
// application mounts them, and the API client for the offline tests.
import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import "../styles/app.css";
import { applyTheme } from "../core/frame/theme.ts";
import { DialogProvider, useConfirm, type Answer } from "../core/ui/confirm.tsx";
import { apiRequest } from "../core/api/client.ts";
import { ConnectionBanner } from "../core/frame/ConnectionBanner.tsx";

declare global {
  interface Window {
    /** The API client, for tests that drive the offline store the way pages do. */
    mirovelaTest?: { apiRequest: typeof apiRequest };
  }
}
window.mirovelaTest = { apiRequest };

function QuestionProbe() {
  const ask = useConfirm();
  const [answers, setAnswers] = useState<Answer[]>([]);
  const askOne = async () => {
    const answer = await ask({
      title: "Удалить встречу?",
      text: "Встреча повторяется каждую неделю.",
      cancelLabel: "Отмена",
      altLabel: "Всю серию",
      confirmLabel: "Только этот раз",
      danger: true,
    });
    setAnswers((list) => [...list, answer]);
  };
  return (
    <main style={{ padding: 24 }}>
      <button type="button" className="btn btn-secondary" onClick={() => void askOne()}>
        Спросить
      </button>
      <output data-testid="answers">{answers.join(",")}</output>
    </main>
  );
}

applyTheme();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <DialogProvider>
      <ConnectionBanner />
      <QuestionProbe />
    </DialogProvider>
  </StrictMode>,
);
