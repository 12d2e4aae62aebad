// The sign-in page: the server address, the access key and, inside the shell,
// the private-network panel that can fill both.
import { lazy, Suspense, useState, type FormEvent } from "react";
import { useNavigate } from "react-router";
import { useBusy } from "../actions/busy.ts";
import { apiBase, hasSavedServerAddress, isLoopbackAddress, saveServerAddress } from "../api/address.ts";
import { useAuth } from "../api/auth.tsx";
import { signInWithKey } from "../api/client.ts";
import { messageOf } from "../api/errors.ts";
import { translate } from "../i18n/language.ts";
import { hasPhoneAgent, isInsideShell } from "../shell/bridge.ts";
import { Alert } from "../ui/Alert.tsx";
import { Icon } from "../ui/Icon.tsx";
import { LogoTile } from "../ui/Logo.tsx";
import { focusWhenShown } from "../ui/focus.ts";

// Only a shell can join the private network: the panel loads there alone.
const NetworkPanel = lazy(() => import("./NetworkPanel.tsx").then(({ NetworkPanel }) => ({ default: NetworkPanel })));

// The button's two words stay Russian in both languages.
const CHECKING_TEXT = "Проверка";

interface AddressBlockProps {
  phone: boolean;
  shown: boolean;
  address: string;
  onChange: (address: string) => void;
  onShow: () => void;
}

function AddressBlock({ phone, shown, address, onChange, onShow }: AddressBlockProps) {
  if (!shown) {
    return (
      <button type="button" className="btn btn-ghost btn-sm" onClick={onShow}>
        {translate("Указать другой сервер")}
      </button>
    );
  }
  const pointsAtPhone = isLoopbackAddress(address);
  return (
    <div className="login-address">
      <input
        className="input"
        type="url"
        inputMode="url"
        placeholder={phone ? "http://192.168.1.10" : "http://localhost:8000"}
        aria-label={translate("Адрес сервера")}
        value={address}
        onChange={(event) => onChange(event.target.value)}
        spellCheck={false}
        autoCapitalize="off"
        autoCorrect="off"
        autoComplete="off"
      />
      {phone && (
        <p className={pointsAtPhone ? "login-hint login-hint-warn" : "login-hint"}>
          {pointsAtPhone
            ? translate("Этот адрес ведёт в сам телефон. Нужен адрес компьютера в сети — например 192.168.1.10.")
            : translate("Адрес получен из QR. Порт 8000 нужен: Mirovela подключится к нему через встроенную частную сеть.")}
        </p>
      )}
    </div>
  );
}

export default function SignInPage() {
  // The phone layout follows the phone's user agent, inside the phone shell or
  // in a phone's browser: both need the server address first and its hint.
  const phone = hasPhoneAgent();
  const { signIn } = useAuth();
  const navigate = useNavigate();
  const [key, setKey] = useState("");
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusy();
  const [address, setAddress] = useState(() => apiBase());
  const [addressShown, setAddressShown] = useState(() => hasSavedServerAddress() || phone);

  async function submit(event: FormEvent) {
    event.preventDefault();
    // The key is used exactly as typed: a blank may belong to it.
    const typed = key;
    if (typed === "") return;
    await run(async () => {
      setError(null);
      try {
        saveServerAddress(address);
        if (!(await signInWithKey(typed))) {
          setError(translate("Неверный ключ доступа"));
          return;
        }
        signIn(typed);
        navigate("/", { replace: true });
      } catch (failure) {
        setError(messageOf(failure));
      }
    });
  }

  const addressBlock = <AddressBlock phone={phone} shown={addressShown} address={address} onChange={setAddress} onShow={() => setAddressShown(true)} />;

  return (
    <div className="login">
      <div className="login-card">
        <span className="login-mark">
          <LogoTile size={52} radius={15} />
        </span>
        <h1 className="login-title">Mirovela</h1>
        <p className="login-sub">
          {translate(phone ? "Ничего не уходит наружу · ИИ работает на вашем Маке" : "Ничего не уходит наружу · ИИ работает на этом Маке")}
        </p>
        <form className="login-form" onSubmit={(event) => void submit(event)}>
          {phone && addressBlock}
          <input
            className="input"
            type="password"
            name="password"
            placeholder={translate("Ключ доступа")}
            aria-label={translate("Ключ доступа")}
            autoComplete="current-password"
            ref={phone ? undefined : focusWhenShown}
            value={key}
            onChange={(event) => setKey(event.target.value)}
          />
          <button className="btn btn-primary" type="submit" disabled={busy || key === ""}>
            {busy ? (
              <>
                <Icon name="loader" size={15} className="spin" />
                {CHECKING_TEXT}
              </>
            ) : (
              "Войти"
            )}
          </button>
          {!phone && addressBlock}
          {error && <Alert kind="error">{error}</Alert>}
        </form>
        {isInsideShell() && (
          <Suspense fallback={null}>
            <NetworkPanel
              onServerAddress={(found) => {
                setAddress(found);
                setAddressShown(true);
              }}
              onAccessKey={setKey}
            />
          </Suspense>
        )}
      </div>
    </div>
  );
}
