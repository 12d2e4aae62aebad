import { useCallback, useEffect, useState } from "react";
import { Outlet, useLocation, useNavigate } from "react-router";
import { useAuth } from "../api/auth.tsx";
import { isDesktopShell, isPhoneShell, listenShell } from "../shell/bridge.ts";
import { CrashScreen, preloadCrashView } from "../ui/CrashScreen.tsx";
import { loadLaterIcons } from "../ui/Icon.tsx";
import { AskButton } from "./AskButton.tsx";
import { ConnectionBanner } from "./ConnectionBanner.tsx";
import { JobStrip, preloadLateParts } from "./lateParts.tsx";
import { menuInOrder } from "./menu.ts";
import { PhoneNav } from "./PhoneNav.tsx";
import { usePhoneLayout } from "./phoneLayout.ts";
import { hasUnsentWriting } from "./unsentWriting.ts";
import { Sidebar } from "./Sidebar.tsx";
import { useMenuOrder, useReminders, useRunningJobs, useUnreadCount } from "./useFrameData.ts";
import { BACKGROUND_POLL_EVENT, NETWORK_RESTORED_EVENT, REPLY_DOCK_OPEN_ATTRIBUTE, SHELL_BACKGROUND_POLL } from "../names.ts";

/** Set on the root element while a reply dock is open, so a reconnect does not rebuild the page. */

export function AppFrame() {
  const { signOut } = useAuth();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const [remount, setRemount] = useState(0);
  const [sheetOpen, setSheetOpen] = useState(false);
  const order = useMenuOrder();
  const unread = useUnreadCount();
  const jobs = useRunningJobs();
  const { reminders, snooze, dismiss } = useReminders();
  const rebuildPage = useCallback(() => setRemount((count) => count + 1), []);
  const closeSheet = useCallback(() => setSheetOpen(false), []);
  const phone = usePhoneLayout();

  useEffect(() => {
    // The watchers, the warm-up and the parts that wait for data load after
    // the frame is first drawn, so they stay out of the first script.
    preloadLateParts();
    void preloadCrashView().catch(() => {});
    void loadLaterIcons().catch(() => {});
    let mounted = true;
    let stopWatchers = () => {};
    void import("../notify/index.ts")
      .then(({ startMailWatcher, startAgendaWatcher }) => {
        if (!mounted) return;
        const stopMail = startMailWatcher();
        const stopAgenda = startAgendaWatcher();
        stopWatchers = () => {
          stopMail();
          stopAgenda();
        };
      })
      .catch(() => {});
    // Each sign-in mounts the frame afresh and warms the copy for that key, once
    // the page has drawn and the network is quiet: the letters kept for offline
    // reading weigh megabytes, which must never compete with the first screen.
    const warming = new AbortController();
    void Promise.all([import("../pageSettled.ts"), import("../offline/warm.ts")])
      .then(async ([{ whenPageSettled }, { warmOfflineCache }]) => {
        if (await whenPageSettled({ signal: warming.signal })) await warmOfflineCache();
      })
      .catch(() => {});
    return () => {
      mounted = false;
      warming.abort();
      stopWatchers();
    };
  }, []);

  useEffect(() => {
    if (!isPhoneShell()) return;
    const onRestored = () => {
      const writing = window.location.pathname === "/mail/new" || document.documentElement.hasAttribute(REPLY_DOCK_OPEN_ATTRIBUTE) || hasUnsentWriting();
      if (!writing) rebuildPage();
    };
    window.addEventListener(NETWORK_RESTORED_EVENT, onRestored);
    return () => window.removeEventListener(NETWORK_RESTORED_EVENT, onRestored);
  }, [rebuildPage]);

  useEffect(() => {
    if (!isDesktopShell()) return;
    return listenShell(SHELL_BACKGROUND_POLL, (payload) => {
      window.dispatchEvent(new CustomEvent(BACKGROUND_POLL_EVENT, { detail: payload }));
    });
  }, []);

  const onSignOut = () => {
    setSheetOpen(false);
    signOut();
    navigate("/login");
  };

  return (
    <div className={jobs.length > 0 ? "frame has-job-strip" : "frame"}>
      {phone !== true && (
        <Sidebar entries={menuInOrder(order)} unread={unread} jobs={jobs} reminders={reminders} onSnooze={snooze} onDismiss={dismiss} onSignOut={onSignOut} />
      )}
      <main className="main">
        <ConnectionBanner />
        <CrashScreen key={`${remount}:${pathname.split("/")[1] ?? ""}`}>
          <Outlet />
        </CrashScreen>
      </main>
      <AskButton onClosed={rebuildPage} />
      <JobStrip jobs={jobs} />
      {phone !== false && (
        <PhoneNav unread={unread} sheetOpen={sheetOpen} onToggleSheet={() => setSheetOpen((open) => !open)} onCloseSheet={closeSheet} onSignOut={onSignOut} />
      )}
    </div>
  );
}
