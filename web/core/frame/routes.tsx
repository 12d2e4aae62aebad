// The table of routes. Every page loads on demand so the first script stays
// small.
import { lazy, Suspense, useState, type ComponentType, type LazyExoticComponent } from "react";
import { Route, Routes } from "react-router";
import { RequireAuth } from "../api/auth.tsx";
import { readEarly } from "../api/earlyReads.ts";
import { isInsideShell } from "../shell/bridge.ts";
import { Redirect } from "../ui/links.tsx";
import { AppFrame } from "./AppFrame.tsx";

type Page = LazyExoticComponent<ComponentType>;

interface OnDemandPage {
  /** Loads the page's code (once; later calls share it). */
  load: () => Promise<unknown>;
  /** What the page reads as it opens, whatever else it shows (see `readOnOpen`). */
  firstReads: readonly string[];
  /** Draws the page at once when its code is already here (start-up preloads the page the address names), else once it arrives. */
  Page: ComponentType;
}

/** The mail page's first list and its unread count, as the mail page asks for them with its starting filters. */
const MAIL_START_QUERY = "limit=100&offset=0&kind=personal&direction=inbound";

function onDemandPage(load: () => Promise<{ default: ComponentType }>, firstReads: readonly string[] = []): OnDemandPage {
  let ready: ComponentType | null = null;
  const keep = () =>
    load().then((module) => {
      ready = module.default;
      return module;
    });
  const Lazy = lazy(keep);
  // Decided once per mount, so the page is never rebuilt when its code arrives: code that is
  // already here is drawn in the same pass as the frame instead of suspending for a pass of its own.
  function Page() {
    const [Ready] = useState(() => ready);
    if (Ready) return <Ready />;
    return (
      <Suspense fallback={null}>
        <Lazy />
      </Suspense>
    );
  }
  return { load: keep, firstReads, Page };
}

/** The signed-in pages, by the first segment of their path. */
const PAGES = {
  "": onDemandPage(() => import("../../pages/overview/OverviewPage.tsx"), ["/api/dashboard"]),
  chat: onDemandPage(() => import("../../pages/chat/ChatPage.tsx")),
  mail: onDemandPage(() => import("../../pages/mail/MailPage.tsx"), [`/api/emails?${MAIL_START_QUERY}`, `/api/emails/unread-count?${MAIL_START_QUERY}`]),
  search: onDemandPage(() => import("../../pages/search/SearchPage.tsx")),
  cases: onDemandPage(() => import("../../pages/cases/CasesPage.tsx")),
  board: onDemandPage(() => import("../../pages/board/BoardPage.tsx")),
  calendar: onDemandPage(() => import("../../pages/calendar/CalendarPage.tsx")),
  jobs: onDemandPage(() => import("../../pages/jobs/JobsPage.tsx")),
  settings: onDemandPage(() => import("../../pages/settings/SettingsPage.tsx")),
} satisfies Record<string, OnDemandPage>;

/**
 * Starts loading the code of the page at `pathname`, so that it arrives beside
 * what start-up waits for (the English table) instead of after it, and asks for
 * what the page reads as it opens. Inside the shell the service is reached only
 * once start-up has checked the way to it, so there the page asks when drawn.
 */
export function preloadPage(pathname: string): void {
  const segment = pathname.split("/")[1] ?? "";
  if (!Object.hasOwn(PAGES, segment)) return;
  const page = PAGES[segment as keyof typeof PAGES];
  void page.load().catch(() => {});
  if (!isInsideShell()) readEarly(page.firstReads);
}

const SignInPage: Page = lazy(() => import("../login/SignInPage.tsx"));
const { Page: OverviewPage } = PAGES[""];
const { Page: ChatPage } = PAGES.chat;
const { Page: MailPage } = PAGES.mail;
const { Page: SearchPage } = PAGES.search;
const { Page: CasesPage } = PAGES.cases;
const { Page: BoardPage } = PAGES.board;
const { Page: CalendarPage } = PAGES.calendar;
const { Page: JobsPage } = PAGES.jobs;
const { Page: SettingsPage } = PAGES.settings;

function page(Component: Page) {
  return (
    <Suspense fallback={null}>
      <Component />
    </Suspense>
  );
}

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/login" element={page(SignInPage)} />
      <Route
        element={
          <RequireAuth>
            <AppFrame />
          </RequireAuth>
        }
      >
        <Route index element={<OverviewPage />} />
        <Route path="chat" element={<ChatPage />} />
        <Route path="mail" element={<MailPage />} />
        <Route path="mail/new" element={<MailPage />} />
        <Route path="mail/:id" element={<MailPage />} />
        <Route path="search" element={<SearchPage />} />
        <Route path="cases" element={<CasesPage />} />
        <Route path="board" element={<BoardPage />} />
        <Route path="calendar" element={<CalendarPage />} />
        <Route path="jobs" element={<JobsPage />} />
        <Route path="settings" element={<SettingsPage />} />
      </Route>
      <Route path="*" element={<Redirect to="/" />} />
    </Routes>
  );
}
