// The table of routes. Every page loads on demand so the first script stays
// small.
import { lazy, Suspense, type ComponentType, type LazyExoticComponent } from "react";
import { Route, Routes } from "react-router";
import { RequireAuth } from "../api/auth.tsx";
import { Redirect } from "../ui/links.tsx";
import { AppFrame } from "./AppFrame.tsx";

type Page = LazyExoticComponent<ComponentType>;

const SignInPage: Page = lazy(() => import("../login/SignInPage.tsx"));

/** The signed-in pages' code, by the first segment of their path. */
const PAGE_CODE = {
  "": () => import("../../pages/overview/OverviewPage.tsx"),
  chat: () => import("../../pages/chat/ChatPage.tsx"),
  mail: () => import("../../pages/mail/MailPage.tsx"),
  search: () => import("../../pages/search/SearchPage.tsx"),
  cases: () => import("../../pages/cases/CasesPage.tsx"),
  board: () => import("../../pages/board/BoardPage.tsx"),
  calendar: () => import("../../pages/calendar/CalendarPage.tsx"),
  jobs: () => import("../../pages/jobs/JobsPage.tsx"),
  settings: () => import("../../pages/settings/SettingsPage.tsx"),
} satisfies Record<string, () => Promise<{ default: ComponentType }>>;

/**
 * Starts loading the code of the page at `pathname`, so that it arrives beside
 * what start-up waits for (the English table) instead of after it.
 */
export function preloadPage(pathname: string): void {
  const segment = pathname.split("/")[1] ?? "";
  if (Object.hasOwn(PAGE_CODE, segment)) void PAGE_CODE[segment as keyof typeof PAGE_CODE]().catch(() => {});
}

const OverviewPage: Page = lazy(PAGE_CODE[""]);
const ChatPage: Page = lazy(PAGE_CODE.chat);
const MailPage: Page = lazy(PAGE_CODE.mail);
const SearchPage: Page = lazy(PAGE_CODE.search);
const CasesPage: Page = lazy(PAGE_CODE.cases);
const BoardPage: Page = lazy(PAGE_CODE.board);
const CalendarPage: Page = lazy(PAGE_CODE.calendar);
const JobsPage: Page = lazy(PAGE_CODE.jobs);
const SettingsPage: Page = lazy(PAGE_CODE.settings);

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
        <Route index element={page(OverviewPage)} />
        <Route path="chat" element={page(ChatPage)} />
        <Route path="mail" element={page(MailPage)} />
        <Route path="mail/new" element={page(MailPage)} />
        <Route path="mail/:id" element={page(MailPage)} />
        <Route path="search" element={page(SearchPage)} />
        <Route path="cases" element={page(CasesPage)} />
        <Route path="board" element={page(BoardPage)} />
        <Route path="calendar" element={page(CalendarPage)} />
        <Route path="jobs" element={page(JobsPage)} />
        <Route path="settings" element={page(SettingsPage)} />
      </Route>
      <Route path="*" element={<Redirect to="/" />} />
    </Routes>
  );
}
