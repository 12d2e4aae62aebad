import { Component, type ErrorInfo, type ReactNode } from "react";
import { translate } from "../i18n/language.ts";
import { Icon } from "./Icon.tsx";

interface CrashScreenState {
  failure: Error | null;
}

function asError(value: unknown): Error {
  return value instanceof Error ? value : new Error(String(value));
}

/** Catches a failure while a page is drawn and offers to draw it again. */
export class CrashScreen extends Component<{ children: ReactNode }, CrashScreenState> {
  state: CrashScreenState = { failure: null };

  static getDerivedStateFromError(failure: unknown): CrashScreenState {
    return { failure: asError(failure) };
  }

  componentDidCatch(failure: unknown, info: ErrorInfo): void {
    console.error("Ошибка отрисовки:", failure, info.componentStack);
  }

  private retry = () => this.setState({ failure: null });

  render() {
    const { failure } = this.state;
    if (!failure) return this.props.children;
    return (
      <div className="crash-screen" role="alert">
        <Icon name="alert" size={28} />
        <h2>{translate("Страница не открылась")}</h2>
        <p>{translate("Что-то пошло не так при отрисовке. Данные не потеряны — это сбой на экране, а не в хранилище.")}</p>
        <pre className="crash-message">{failure.message}</pre>
        <div className="crash-actions">
          <button type="button" className="btn btn-primary" onClick={this.retry}>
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
}
