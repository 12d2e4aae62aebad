// The settings page: loads the application settings, the mail account and the
// model list, and hands plain values to the cards. Settings are read and
// written whole, so the unsaved edits of every card go with each save.
import { useCallback, useEffect, useRef, useState } from "react";
import { apiRequest } from "../core/api/client.ts";
import type { AppSettings, MailAccount, SettingsAnswer } from "../core/api/types.ts";
import { NAV_ORDER_EVENT } from "../core/frame/useFrameData.ts";
import { translate as t } from "../core/i18n/language.ts";
import { NotificationTestCard } from "../core/notify/NotificationTestCard.tsx";
import { Alert } from "../core/ui/Alert.tsx";
import { PageHeader } from "../core/ui/PageHeader.tsx";
import { AboutCard, type SaveState } from "./AboutCard.tsx";
import { accountBody, EMPTY_ACCOUNT_FORM, formFromAccount, type AccountForm } from "./account.ts";
import { BackgroundCard } from "./BackgroundCard.tsx";
import { CalendarCard } from "./CalendarCard.tsx";
import { CorpusCard } from "./CorpusCard.tsx";
import { LessonsCard } from "./LessonsCard.tsx";
import { MailboxCard, type PageAction } from "./MailboxCard.tsx";
import { MenuOrderCard, type MenuSaveState } from "./MenuOrderCard.tsx";
import { shownOrder } from "./menuOrder.ts";
import { ModelsCard } from "./ModelsCard.tsx";
import { PlaybookCard } from "./PlaybookCard.tsx";
import { ProvidersCard } from "./providers/ProvidersCard.tsx";
import { messageOf } from "./SettingsCard.tsx";
import { SharedMailboxesCard } from "./SharedMailboxesCard.tsx";
import { SignatureCard } from "./SignatureCard.tsx";
import { listText, mergeAnswer, settingsToSend, SOURCES_KEY } from "./settingsObject.ts";
import type { AccountTestResult, ModelInfo } from "./types.ts";
import { UpdatesCard } from "./UpdatesCard.tsx";
import "./settings.css";

const SETTINGS_PATH = "/api/settings";

type SettingsCardName = "about" | "playbook" | "signature" | "sources" | "models";

function putSettings(body: AppSettings): Promise<{ settings: AppSettings }> {
  return apiRequest<{ settings: AppSettings }>(SETTINGS_PATH, { method: "PUT", body: JSON.stringify(body) });
}

export default function SettingsPage() {
  const [settings, setSettingsState] = useState<AppSettings | null>(null);
  const [saved, setSaved] = useState<AppSettings | null>(null);
  const [sourcesText, setSourcesText] = useState("");
  const [account, setAccount] = useState<MailAccount | null>(null);
  const [form, setForm] = useState<AccountForm>(EMPTY_ACCOUNT_FORM);
  const [models, setModels] = useState<ModelInfo[]>([]);
  const [modelsError, setModelsError] = useState<string | null>(null);
  const [probe, setProbe] = useState<AccountTestResult | null>(null);
  const [busy, setBusy] = useState<PageAction>(null);
  const [savingCard, setSavingCard] = useState<SettingsCardName | null>(null);
  const [menuState, setMenuState] = useState<MenuSaveState>("idle");
  const [success, setSuccess] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const setSettings = useCallback((next: (previous: AppSettings) => AppSettings) => {
    setSettingsState((previous) => (previous ? next(previous) : previous));
  }, []);
  const menuChain = useRef<Promise<unknown>>(Promise.resolve());

  useEffect(() => {
    let alive = true;
    apiRequest<SettingsAnswer>(SETTINGS_PATH).then(
      (answer) => {
        if (!alive) return;
        const loaded = answer?.settings ?? {};
        setSettingsState(loaded);
        setSaved(loaded);
        setSourcesText(listText(loaded[SOURCES_KEY]));
        setAccount(answer?.account ?? null);
        setForm(formFromAccount(answer?.account ?? null));
      },
      (failure: unknown) => alive && setError(messageOf(failure)),
    );
    apiRequest<unknown>("/api/models").then(
      (answer) => alive && setModels(Array.isArray(answer) ? (answer as ModelInfo[]).filter((model) => typeof model?.name === "string") : []),
      (failure: unknown) => alive && setModelsError(messageOf(failure)),
    );
    return () => {
      alive = false;
    };
  }, []);

  /** Saves the whole edited object, with `changes` applied first; true when it was stored. */
  const saveSettings = async (card: SettingsCardName, changes: Partial<AppSettings> = {}): Promise<boolean> => {
    if (!settings) return false;
    setBusy("app");
    setSavingCard(card);
    setSuccess(null);
    setError(null);
    // The changes become edits at once, so a failed save loses nothing.
    if (Object.keys(changes).length > 0) setSettings((previous) => ({ ...previous, ...changes }));
    const sentSources = sourcesText;
    const sent = settingsToSend(settings, sentSources, changes);
    try {
      const answer = await putSettings(sent);
      setSettings((previous) => mergeAnswer(previous, sent, answer.settings));
      setSaved(answer.settings);
      // The typed text becomes the stored list, unless it was edited meanwhile.
      setSourcesText((typed) => (typed === sentSources ? listText(answer.settings[SOURCES_KEY]) : typed));
      setSuccess(t("Настройки сохранены"));
      return true;
    } catch (failure) {
      setError(messageOf(failure));
      return false;
    } finally {
      setBusy(null);
      setSavingCard(null);
    }
  };

  const saveMenuOrder = (order: string[]) => {
    if (!settings) return;
    setSettings((previous) => ({ ...previous, "ui.nav_order": order }));
    setMenuState("saving");
    const sent = settingsToSend(settings, sourcesText, { "ui.nav_order": order });
    // Changes are sent one after another, so the last one made is the one stored.
    menuChain.current = menuChain.current.then(async () => {
      try {
        const answer = await putSettings(sent);
        setSettings((previous) => mergeAnswer(previous, sent, answer.settings));
        const stored = answer.settings["ui.nav_order"];
        window.dispatchEvent(new CustomEvent(NAV_ORDER_EVENT, { detail: Array.isArray(stored) ? stored : order }));
        setMenuState("saved");
      } catch {
        setMenuState("failed");
      }
    });
  };

  const saveAccount = async () => {
    setBusy("account");
    setSuccess(null);
    setError(null);
    try {
      const stored = await apiRequest<MailAccount>("/api/settings/account", { method: "PUT", body: JSON.stringify(accountBody(form)) });
      setAccount(stored);
      setForm((previous) => ({ ...previous, password: "", smtp_password: "" }));
      setSuccess(t("Почтовый аккаунт сохранён"));
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setBusy(null);
    }
  };

  const testAccount = async () => {
    setBusy("probe");
    setError(null);
    setProbe(null);
    try {
      setProbe(await apiRequest<AccountTestResult>("/api/settings/account/test", { method: "POST" }));
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setBusy(null);
    }
  };

  const saveState = (card: SettingsCardName): SaveState => ({
    disabled: busy !== null,
    saving: savingCard === card,
    onSave: () => void saveSettings(card),
  });
  const change = (key: string, value: unknown) => setSettings((previous) => ({ ...previous, [key]: value }));
  const text = (key: string) => (typeof settings?.[key] === "string" ? (settings[key] as string) : "");

  return (
    <div className="settings-page">
      <PageHeader title={t("Настройки")} subtitle={t("Почтовый ящик, модели и синхронизация")} />
      <div className="settings-cards">
        <UpdatesCard />
        {success && <Alert kind="success">{success}</Alert>}
        {error && <Alert kind="error">{error}</Alert>}
        {settings && (
          <>
            <AboutCard value={text("profile.about")} onChange={(value) => change("profile.about", value)} save={saveState("about")} />
            <PlaybookCard
              text={text("draft.instructions")}
              disabled={busy === "app"}
              onSave={(value) => saveSettings("playbook", { "draft.instructions": value })}
            />
            <SignatureCard
              html={text("mail.signature_html")}
              disabled={busy === "app"}
              onSave={(value) => saveSettings("signature", { "mail.signature_html": value })}
            />
            <MenuOrderCard order={shownOrder(settings["ui.nav_order"])} saveState={menuState} onChange={saveMenuOrder} />
          </>
        )}
        <ProvidersCard />
        <BackgroundCard />
        <NotificationTestCard />
        <CalendarCard />
        <LessonsCard />
        <CorpusCard />
        {settings && <SharedMailboxesCard text={sourcesText} onChange={setSourcesText} save={saveState("sources")} />}
        <MailboxCard
          form={form}
          account={account}
          busy={busy}
          result={probe}
          onChange={setForm}
          onSave={() => void saveAccount()}
          onTest={() => void testAccount()}
        />
        {settings && saved && (
          <ModelsCard settings={settings} saved={saved} models={models} modelsError={modelsError} onChange={change} save={saveState("models")} />
        )}
      </div>
    </div>
  );
}
