// Joins this device to the private network with an enrollment text (a
// connection file, or a QR code on a phone) and hands the server address and
// access key it brings to the sign-in form. Shown only inside the shell.
import { useRef, useState, type ChangeEvent } from "react";
import { useBusy } from "../actions/busy.ts";
import { messageOf } from "../api/errors.ts";
import { saveServerAddress } from "../api/address.ts";
import { translate } from "../i18n/language.ts";
import { ensureReachable, serverUrlFromOutcome, type Outcome } from "../reach/index.ts";
import { invokeShell, isInsideShell, isPhoneShell, listenShell } from "../shell/bridge.ts";
import { Alert } from "../ui/Alert.tsx";
import { CAMERA_DENIED_TEXT, ensureCameraPermission, scanQrCode } from "./scanner.ts";
import { SHELL_ENROLL_PROGRESS } from "../names.ts";

export interface NetworkPanelProps {
  onServerAddress: (address: string) => void;
  onAccessKey: (key: string) => void;
}

const PHONE_HINT = "На компьютере откройте «Устройства» → «Добавить» → iPhone и снимите появившийся QR. Адрес сервера и ключ заполнятся сами.";
const DESKTOP_HINT = "Откройте файл, который выдал сервер, — этот Мак войдёт в частную сеть, а адрес и ключ заполнятся сами.";

export function NetworkPanel({ onServerAddress, onAccessKey }: NetworkPanelProps) {
  // The camera, the phone's hint and its file chooser belong to the phone shell.
  const phone = isPhoneShell();
  const { busy, run } = useBusy();
  const [error, setError] = useState<string | null>(null);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [deviceName, setDeviceName] = useState("");
  const [progress, setProgress] = useState("");
  const fileInput = useRef<HTMLInputElement>(null);

  if (!isInsideShell()) return null;

  const join = (text: string) =>
    run(async () => {
      setError(null);
      const stopListening = listenShell(SHELL_ENROLL_PROGRESS, (payload) => {
        if (typeof payload === "string") setProgress(payload);
      });
      try {
        const answer = await invokeShell<Outcome>("accept_enrollment", { text, name: deviceName });
        setOutcome(answer);
        const address = serverUrlFromOutcome(answer);
        if (address) {
          saveServerAddress(address);
          onServerAddress(address);
          await ensureReachable();
        }
        if (answer.token) onAccessKey(answer.token);
      } catch (failure) {
        setError(messageOf(failure));
      } finally {
        stopListening();
        setProgress("");
        // The same file chosen again must run the join again.
        if (fileInput.current) fileInput.current.value = "";
      }
    });

  async function onFileChosen(event: ChangeEvent<HTMLInputElement>) {
    const input = event.target;
    const file = input.files?.[0];
    if (!file) return;
    let text: string;
    try {
      text = await file.text();
    } catch (failure) {
      setError(messageOf(failure));
      input.value = "";
      return;
    }
    await join(text);
  }

  async function scan() {
    setError(null);
    try {
      if (!(await ensureCameraPermission())) {
        setError(translate(CAMERA_DENIED_TEXT));
        return;
      }
      const content = await scanQrCode();
      if (content !== "") await join(content);
    } catch (failure) {
      const message = messageOf(failure);
      if (!/cancel/i.test(message)) setError(message);
    }
  }

  const title = <div className="login-network-title">{translate("Частная сеть")}</div>;

  if (outcome) {
    const filled = Boolean(outcome.server_url || outcome.token);
    return (
      <section className="login-network" aria-label={translate("Частная сеть")}>
        {title}
        <Alert kind="success">
          <strong>{outcome.title}</strong> · {outcome.host}
        </Alert>
        {outcome.next_step && <p className="login-hint">{outcome.next_step}</p>}
        {filled && <p className="login-hint">{translate(outcome.token ? "Адрес сервера и ключ доступа заполнены." : "Адрес сервера заполнен.")}</p>}
      </section>
    );
  }

  return (
    <section className="login-network" aria-label={translate("Частная сеть")}>
      {title}
      <p className="login-hint">{translate(phone ? PHONE_HINT : DESKTOP_HINT)}</p>
      <input
        className="input"
        type="text"
        placeholder={translate("Название устройства — необязательно")}
        aria-label={translate("Название устройства — необязательно")}
        value={deviceName}
        onChange={(event) => setDeviceName(event.target.value)}
        spellCheck={false}
        autoCapitalize="off"
        autoCorrect="off"
        autoComplete="off"
      />
      {phone && (
        <button type="button" className="btn btn-secondary btn-sm" disabled={busy} onClick={() => void scan()}>
          {translate("Снять QR камерой")}
        </button>
      )}
      <button type="button" className="btn btn-ghost btn-sm" disabled={busy} onClick={() => fileInput.current?.click()}>
        {busy ? progress || translate("Подключаюсь к сети…") : translate("Открыть файл подключения")}
      </button>
      <input
        ref={fileInput}
        type="file"
        hidden
        data-testid="enrollment-file"
        accept={phone ? undefined : ".mirovela,text/plain"}
        onChange={(event) => void onFileChosen(event)}
      />
      {error && <Alert kind="error">{error}</Alert>}
    </section>
  );
}
