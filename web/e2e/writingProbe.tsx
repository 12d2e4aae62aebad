// The harness's mail-writing views: ?view=compose shows the new-letter form;
// ?view=reply&id=<letter id>&letter=<JSON fields laid over the letter> shows
// the letter's foot (reply dock or sent-letter bar) and its forward panel.
import { useEffect, useState } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { apiRequest } from "../core/api/client.ts";
import type { WritingLetter } from "../mail/letter.ts";
import { ComposeSlot, ForwardSlot, ReplySlot } from "../mail/slots.tsx";

export function writingView(): string | null {
  return new URLSearchParams(location.search).get("view");
}

function Where() {
  const { pathname } = useLocation();
  return <output data-testid="where">{pathname}</output>;
}

function LetterFoot() {
  const params = new URLSearchParams(location.search);
  const [letter, setLetter] = useState<WritingLetter | null>(null);
  const [forwarding, setForwarding] = useState(false);
  useEffect(() => {
    const over = JSON.parse(params.get("letter") ?? "{}") as Partial<WritingLetter>;
    void apiRequest<WritingLetter>(`/api/emails/${params.get("id")}`).then((found) => setLetter({ ...found, ...over }));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  if (!letter) return null;
  return (
    <article className="harness-reader" style={{ display: "flex", flexDirection: "column", gap: 16, maxWidth: 860 }}>
      <button type="button" className="btn btn-secondary" onClick={() => setForwarding((open) => !open)}>
        Переслать
      </button>
      {forwarding && <ForwardSlot letter={letter} onClose={() => setForwarding(false)} />}
      <h1 style={{ fontSize: 20 }}>{letter.subject}</h1>
      <ReplySlot letter={letter} />
    </article>
  );
}

export function WritingProbe() {
  const view = writingView();
  const state = new URLSearchParams(location.search).get("state");
  return (
    <MemoryRouter initialEntries={[{ pathname: view === "compose" ? "/mail/new" : "/mail/letter", state: state ? JSON.parse(state) : null }]}>
      <main style={{ minHeight: "100vh" }}>
        <Routes>
          <Route path="/mail/new" element={<ComposeSlot />} />
          <Route path="/mail/letter" element={<LetterFoot />} />
          <Route path="*" element={null} />
        </Routes>
        <Where />
      </main>
    </MemoryRouter>
  );
}
