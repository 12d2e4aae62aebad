// The settings page: loads the application settings, the mail account and the
// model list, and hands plain values to the cards. Settings are read and
// written whole, so the unsaved edits of every card go with each save. The
// page's actions run one at a time; settings are sent one PUT after another,
// each built when its turn comes, so the last change made is the one stored.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useBusyAction } from "../../core/actions/busy.ts";
import { apiRequest } from "../../core/api/client.ts";
import { messageOf } from "../../core/api/errors.ts";
import type { AccountTestResult, AppSettings, MailAccount, ModelInfo, SettingsAnswer } from "../../core/api/types.ts";
import { translate as t } from "../../core/i18n/language.ts";
import { NotificationTestCard } from "../../core/notify/NotificationTestCard.tsx";
import { Alert } from "../../core/ui/Alert.tsx";
import { PageHeader } from "../../core/ui/PageHeader.tsx";
import { AboutCard, type SaveState } from "./AboutCard.tsx";
import { accountBody, EMPTY_ACCOUNT_FORM, formFromAccount, keepTyped, typedKeys, type AccountForm } from "./account.ts";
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
import { SharedMailboxesCard } from "./SharedMailboxesCard.tsx";
import { SignatureCard } from "./SignatureCard.tsx";
import { listText, mergeAnswer, settingsToSend, SOURCES_KEY } from "./settingsObject.ts";
import { UpdatesCard } from "./UpdatesCard.tsx";
import { NAV_ORDER_EVENT } from "../../core/names.ts";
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
  const { busy, run } = useBusyAction<NonNullable<PageAction>>();
  const [savingCard, setSavingCard] = useState<SettingsCardName | null>(null);
  const [menuState, setMenuState] = useState<MenuSaveState>("idle");
  const [success, setSuccess] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const setSettings = useCallback((next: (previous: AppSettings) => AppSettings) => {
    setSettingsState((previous) => (previous ? next(previous) : previous));
  }, []);
  /** The edits as last drawn, for a save whose turn comes later. */
  const latest = useRef({ settings, saved, sourcesText });
  useLayoutEffect(() => {
    latest.current = { settings, saved, sourcesText };
  });
  const settingsQueue = useRef<Promise<unknown>>(Promise.resolve());
  /** The mailbox fields the user typed in; the stored account never overwrites them. */
  const typed = useRef(new Set<keyof AccountForm>());
  const changeForm = (next: AccountForm) => {
    for (const key of typedKeys(form, next)) typed.current.add(key);
    setForm(next);
  };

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
        setForm((current) => keepTyped(formFromAccount(answer?.account ?? null), current, typed.current));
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

  /**
   * Sends the whole edited object with `changes` applied, after every PUT asked
   * for before it has answered. A value that does not fit its field is not sent:
   * the stored one goes in its place and the edit stays on the page.
   */
  const putInTurn = useCallback(
    (changes: Partial<AppSettings>) => {
      const turn = settingsQueue.current.then(async () => {
        const { settings: edited, saved: stored, sourcesText: sentSources } = latest.current;
        const sent = settingsToSend(edited ?? {}, sentSources, changes, stored ?? {});
        const answer = await putSettings(sent);
        setSettings((previous) => mergeAnswer(previous, sent, answer.settings));
        setSaved(answer.settings);
        // The typed text becomes the stored list, unless it was edited meanwhile.
        setSourcesText((text) => (text === sentSources ? listText(answer.settings[SOURCES_KEY]) : text));
        return answer.settings;
      });
      settingsQueue.current = turn.catch(() => undefined);
      return turn;
    },
    [setSettings],
  );

  /** Saves the whole edited object, with `changes` applied first; true when it was stored. */
  const saveSettings = async (card: SettingsCardName, changes: Partial<AppSettings> = {}): Promise<boolean> => {
    if (!settings) return false;
    const stored = await run("app", async () => {
      setSavingCard(card);
      setSuccess(null);
      setError(null);
      // The changes become edits at once, so a failed save loses nothing.
      if (Object.keys(changes).length > 0) setSettings((previous) => ({ ...previous, ...changes }));
      try {
        await putInTurn(changes);
        setSuccess(t("Настройки сохранены"));
        return true;
      } catch (failure) {
        setError(messageOf(failure));
        return false;
      } finally {
        setSavingCard(null);
      }
    });
    return stored === true;
  };

  const saveMenuOrder = (order: string[]) => {
    if (!settings) return;
    setSettings((previous) => ({ ...previous, "ui.nav_order": order }));
    setMenuState("saving");
    putInTurn({ "ui.nav_order": order }).then(
      (stored) => {
        const saved = stored["ui.nav_order"];
        window.dispatchEvent(new CustomEvent(NAV_ORDER_EVENT, { detail: Array.isArray(saved) ? saved : order }));
        setMenuState("saved");
      },
      () => setMenuState("failed"),
    );
  };

  const saveAccount = () =>
    run("account", async () => {
      setSuccess(null);
      setError(null);
      try {
        const stored = await apiRequest<MailAccount>("/api/settings/account", { method: "PUT", body: JSON.stringify(accountBody(form)) });
        setAccount(stored);
        setForm((previous) => ({ ...previous, password: "", smtp_password: "" }));
        setSuccess(t("Почтовый аккаунт сохранён"));
      } catch (failure) {
        setError(messageOf(failure));
      }
    });

  const testAccount = () =>
    run("probe", async () => {
      setError(null);
      setProbe(null);
      try {
        setProbe(await apiRequest<AccountTestResult>("/api/settings/account/test", { method: "POST" }));
      } catch (failure) {
        setError(messageOf(failure));
      }
    });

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
              disabled={busy !== null}
              onSave={(value) => saveSettings("playbook", { "draft.instructions": value })}
            />
            <SignatureCard
              html={text("mail.signature_html")}
              disabled={busy !== null}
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
          onChange={changeForm}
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
