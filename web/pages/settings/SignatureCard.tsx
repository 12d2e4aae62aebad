// A card that fetches its own data, the letter signature: a fully sandboxed preview, and an editor of its HTML.
import DOMPurify from "dompurify";
import { useEffect, useState } from "react";
import { apiFetch } from "../../core/api/client.ts";
import { translate as t } from "../../core/i18n/language.ts";
import { SettingsCard } from "./SettingsCard.tsx";
import { TextDraftEditor, useTextDraft } from "./TextDraftEditor.tsx";

function readAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("unreadable"));
    reader.readAsDataURL(blob);
  });
}

/** The logo as a data URL, fetched once when the card is shown; null until then or when it fails. */
function useSignatureLogo(): string | null {
  const [logo, setLogo] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    apiFetch("/api/settings/signature-logo")
      .then(async (answer) => {
        if (!answer.ok) return;
        const blob = await answer.blob();
        if (!blob.type.startsWith("image/")) return;
        const url = await readAsDataUrl(blob);
        if (alive) setLogo(url);
      })
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, []);
  return logo;
}

/**
 * The preview's document. The frame allows nothing (no scripts, forms or
 * navigation); links lose their targets as a second guard.
 */
function signatureDocument(html: string, logo: string | null): string {
  const withLogo = logo ? html.replaceAll("cid:logo", logo) : html;
  const clean = DOMPurify.sanitize(withLogo, {
    FORBID_ATTR: ["href", "action", "formaction", "xlink:href", "target"],
    ADD_DATA_URI_TAGS: ["img"],
  });
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data: https: http:; style-src 'unsafe-inline'; font-src data:\">" +
    "<style>body{margin:0;padding:12px;background:#fff;color:#111;font-family:system-ui,sans-serif;font-size:14px}</style>" +
    `</head><body>${clean}</body></html>`
  );
}

export interface SignatureCardProps {
  html: string;
  /** Any action of the page is running. */
  disabled: boolean;
  onSave: (html: string) => Promise<unknown>;
}

export function SignatureCard({ html, disabled, onSave }: SignatureCardProps) {
  const logo = useSignatureLogo();
  const { draft, setDraft, save } = useTextDraft(onSave);

  const edit =
    draft === null ? (
      <button type="button" className="btn btn-secondary btn-sm" onClick={() => setDraft(html)}>
        {t("Изменить")}
      </button>
    ) : undefined;

  return (
    <SettingsCard title={t("Подпись в письмах")} description={t("Добавляется к каждому отправленному письму")} aside={edit}>
      {draft !== null ? (
        <TextDraftEditor
          label={t("Подпись в письмах")}
          draft={draft}
          disabled={disabled}
          onChange={setDraft}
          onSave={() => void save()}
          onCancel={() => setDraft(null)}
        />
      ) : html !== "" ? (
        <iframe className="signature-preview" title={t("Подпись")} sandbox="" srcDoc={signatureDocument(html, logo)} tabIndex={-1} />
      ) : (
        <p className="settings-muted">{t("Подпись не задана.")}</p>
      )}
    </SettingsCard>
  );
}
