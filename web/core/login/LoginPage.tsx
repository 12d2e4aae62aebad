// A plain sign-in form standing in for the full sign-in and connection screen.
import { useState, type FormEvent } from "react";
import { useNavigate } from "react-router";
import { useAuth } from "../api/auth.tsx";
import { signInWithKey } from "../api/client.ts";
import { translate } from "../i18n/language.ts";
import { Alert } from "../ui/Alert.tsx";
import { LogoTile } from "../ui/Logo.tsx";

export default function LoginPage() {
  const { signIn } = useAuth();
  const navigate = useNavigate();
  const [key, setKey] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  async function submit(event: FormEvent) {
    event.preventDefault();
    const trimmed = key.trim();
    if (!trimmed || busy) return;
    setBusy(true);
    setError(null);
    try {
      if (await signInWithKey(trimmed)) {
        signIn(trimmed);
        navigate("/", { replace: true });
        return;
      }
      setError(translate("Неверный ключ доступа"));
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="login">
      <form className="login-card card" onSubmit={submit}>
        <div className="login-brand">
          <LogoTile size={44} />
          <h1>{translate("Mirovela")}</h1>
        </div>
        <label className="field">
          <span className="field-label">{translate("Ключ доступа")}</span>
          <input
            className="input"
            type="password"
            autoComplete="current-password"
            value={key}
            onChange={(event) => setKey(event.target.value)}
            autoFocus
          />
        </label>
        {error && <Alert kind="error">{error}</Alert>}
        <button className="btn btn-primary" type="submit" disabled={busy || !key.trim()}>
          {translate("Войти")}
        </button>
      </form>
    </div>
  );
}
