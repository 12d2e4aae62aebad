import { Component, lazy, Suspense, type ErrorInfo, type ReactNode } from "react";
import { loadOnce } from "../onDemand.ts";

interface CrashScreenState {
  failure: Error | null;
}

function asError(value: unknown): Error {
  return value instanceof Error ? value : new Error(String(value));
}

/** Loads what the crash screen shows; the frame starts this once it is drawn, so it is here before any page can fail. */
export const preloadCrashView = loadOnce(() => import("./CrashView.tsx"));
const CrashView = lazy(preloadCrashView);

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
      <Suspense fallback={null}>
        <CrashView message={failure.message} onRetry={this.retry} />
      </Suspense>
    );
  }
}
