// The frame's periodic reads: menu order, unread badge, running jobs and
// reminders. Failures are silent and keep what was shown last.
import { useCallback, useEffect, useRef, useState } from "react";
import { apiRequest } from "../api/client.ts";
import type { Job, Reminder, SettingsAnswer, UnreadCountAnswer, UnreadServerAnswer } from "../api/types.ts";
import { translate } from "../i18n/language.ts";
import { dueReminders, SNOOZE_MINUTES } from "./dueReminders.ts";
import { MAIL_FLAGS_EVENT, NAV_ORDER_EVENT } from "../names.ts";

const UNREAD_INTERVAL_MS = 60_000;
const JOBS_INTERVAL_MS = 4_000;
const REMINDERS_INTERVAL_MS = 60_000;

function useInterval(callback: () => void, intervalMs: number): void {
  const latest = useRef(callback);
  useEffect(() => {
    latest.current = callback;
  });
  useEffect(() => {
    latest.current();
    const timer = window.setInterval(() => latest.current(), intervalMs);
    return () => window.clearInterval(timer);
  }, [intervalMs]);
}

export function useMenuOrder(): string[] {
  const [order, setOrder] = useState<string[]>([]);
  useEffect(() => {
    let alive = true;
    apiRequest<SettingsAnswer>("/api/settings")
      .then((answer) => {
        const saved = answer?.settings?.["ui.nav_order"];
        if (alive) setOrder(Array.isArray(saved) ? saved.filter((path): path is string => typeof path === "string") : []);
      })
      .catch(() => {});
    const onOrder = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      setOrder(Array.isArray(detail) ? detail.filter((path): path is string => typeof path === "string") : []);
    };
    window.addEventListener(NAV_ORDER_EVENT, onOrder);
    return () => {
      alive = false;
      window.removeEventListener(NAV_ORDER_EVENT, onOrder);
    };
  }, []);
  return order;
}

async function loadUnreadCount(): Promise<number> {
  const server = await apiRequest<UnreadServerAnswer>("/api/emails/unread-server").catch(() => null);
  if (server?.ok === true && typeof server.unread === "number") return server.unread;
  const personal = await apiRequest<UnreadCountAnswer>("/api/emails/unread-count?kind=personal&direction=inbound");
  if (typeof personal?.unread !== "number") throw new Error("no unread count");
  return personal.unread;
}

export function useUnreadCount(): number {
  const [unread, setUnread] = useState(0);
  const refresh = useCallback(() => {
    loadUnreadCount().then(setUnread, () => {});
  }, []);
  useInterval(refresh, UNREAD_INTERVAL_MS);
  useEffect(() => {
    window.addEventListener(MAIL_FLAGS_EVENT, refresh);
    return () => window.removeEventListener(MAIL_FLAGS_EVENT, refresh);
  }, [refresh]);
  return unread;
}

function runningJobsOf(answer: unknown): Job[] {
  if (!Array.isArray(answer)) return [];
  return (answer as Job[]).filter((job) => job?.status === "running" || job?.status === "queued");
}

export function useRunningJobs(): Job[] {
  const [jobs, setJobs] = useState<Job[]>([]);
  // One request at a time: a tick that finds the last one still waiting is skipped,
  // so a late answer never overwrites a newer one.
  const waiting = useRef(false);
  useInterval(() => {
    if (waiting.current) return;
    waiting.current = true;
    apiRequest<unknown>("/api/jobs?limit=10")
      .then(
        (answer) => {
          if (Array.isArray(answer)) setJobs(runningJobsOf(answer));
        },
        () => {},
      )
      .finally(() => (waiting.current = false));
  }, JOBS_INTERVAL_MS);
  return jobs;
}

export interface RemindersState {
  reminders: Reminder[];
  snooze(id: string): void;
  dismiss(id: string): void;
}

export function useReminders(): RemindersState {
  const [reminders, setReminders] = useState<Reminder[]>([]);
  // Due reminders announced while this frame lives.
  const announced = useRef(new Set<string>());

  // Each load and each snooze or dismiss takes the next ticket; a load's answer
  // is shown only while its ticket is the latest, so an answer that started
  // before a newer load or a change cannot bring back what the user removed.
  const ticket = useRef(0);
  // The ticket of the load still waiting, or 0; the minute's tick skips while one waits.
  const waiting = useRef(0);

  const load = useCallback(async () => {
    const mine = ++ticket.current;
    waiting.current = mine;
    let list: Reminder[];
    try {
      const answer = await apiRequest<unknown>("/api/reminders");
      list = Array.isArray(answer) ? (answer as Reminder[]) : [];
    } catch {
      list = [];
    } finally {
      if (waiting.current === mine) waiting.current = 0;
    }
    if (mine !== ticket.current) return;
    setReminders(list);
    for (const reminder of dueReminders(list, new Date())) {
      if (announced.current.has(reminder.id)) continue;
      announced.current.add(reminder.id);
      // The notification code comes with the watchers, after the first draw.
      const title = translate("Напоминание");
      void import("../notify/desktop.ts").then(({ notifyDesktop }) => notifyDesktop(title, reminder.title)).catch(() => {});
    }
  }, []);

  useInterval(() => {
    if (waiting.current === 0) void load();
  }, REMINDERS_INTERVAL_MS);

  const act = useCallback(
    (id: string, path: string, init: RequestInit) => {
      ticket.current += 1;
      setReminders((current) => current.filter((reminder) => reminder.id !== id));
      apiRequest(path, init)
        .catch(() => {})
        .finally(() => void load());
    },
    [load],
  );

  const snooze = useCallback(
    (id: string) =>
      act(id, `/api/reminders/${encodeURIComponent(id)}/snooze`, {
        method: "POST",
        body: JSON.stringify({ minutes: SNOOZE_MINUTES }),
      }),
    [act],
  );
  const dismiss = useCallback((id: string) => act(id, `/api/reminders/${encodeURIComponent(id)}/dismiss`, { method: "POST" }), [act]);
  return { reminders, snooze, dismiss };
}
