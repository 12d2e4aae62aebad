// The table of routes. Every page loads on demand so the first script stays
// small.
import { lazy, Suspense, type ComponentType, type LazyExoticComponent } from "react";
import { Route, Routes } from "react-router";
import { RequireAuth } from "../api/auth.tsx";
import { Redirect } from "../ui/links.tsx";
import { AppFrame } from "./AppFrame.tsx";

type Page = LazyExoticComponent<ComponentType>;

const SignInPage: Page = lazy(() => import("../login/SignInPage.tsx"));
const OverviewPage: Page = lazy(() => import("../../pages/overview/OverviewPage.tsx"));
const ChatPage: Page = lazy(() => import("../../pages/chat/ChatPage.tsx"));
const MailPage: Page = lazy(() => import("../../pages/mail/MailPage.tsx"));
const SearchPage: Page = lazy(() => import("../../pages/search/SearchPage.tsx"));
const CasesPage: Page = lazy(() => import("../../pages/cases/CasesPage.tsx"));
const BoardPage: Page = lazy(() => import("../../pages/board/BoardPage.tsx"));
const CalendarPage: Page = lazy(() => import("../../pages/calendar/CalendarPage.tsx"));
const JobsPage: Page = lazy(() => import("../../pages/jobs/JobsPage.tsx"));
const SettingsPage: Page = lazy(() => import("../../pages/settings/SettingsPage.tsx"));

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
