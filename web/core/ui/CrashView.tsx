// What the crash screen shows; it loads once the frame is drawn (a page can
// only fail after that), so its texts stay out of the first script.
import { translate } from "../i18n/language.ts";
import { Icon } from "./Icon.tsx";

export default function CrashView({ message, onRetry }: { message: string; onRetry(): void }) {
  return (
    <div className="crash-screen" role="alert">
      <Icon name="alert" size={28} />
      <h2>{translate("Страница не открылась")}</h2>
      <p>{translate("Что-то пошло не так при отрисовке. Данные не потеряны — это сбой на экране, а не в хранилище.")}</p>
      <pre className="crash-message">{message}</pre>
      <div className="crash-actions">
        <button type="button" className="btn btn-primary" onClick={onRetry}>
          <Icon name="refresh" />
          {translate("Попробовать снова")}
        </button>
        <button type="button" className="btn btn-secondary" onClick={() => window.location.reload()}>
          {translate("Перезагрузить приложение")}
        </button>
      </div>
    </div>
  );
}
