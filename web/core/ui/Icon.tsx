import { useEffect, useSyncExternalStore } from "react";
import { loadOnce } from "../onDemand.ts";
import {
  CircleAlert,
  Clock,
  Database,
  Inbox,
  LayoutGrid,
  ListChecks,
  LoaderCircle,
  LogOut,
  Mail,
  MessageSquare,
  Moon,
  Search,
  Settings,
  Sparkles,
  Sun,
  SunMoon,
  type LucideIcon,
} from "lucide-react";

/** What the sign-in page and the frame show when first drawn: part of the first script. */
const FIRST_VIEW_ICONS = {
  chat: MessageSquare,
  mail: Mail,
  tasks: ListChecks,
  settings: Settings,
  logout: LogOut,
  alert: CircleAlert,
  grid: LayoutGrid,
  clock: Clock,
  spark: Sparkles,
  inbox: Inbox,
  loader: LoaderCircle,
  search: Search,
  sun: Sun,
  moon: Moon,
  auto: SunMoon,
  database: Database,
} satisfies Record<string, LucideIcon>;

/** The others, drawn from `laterIcons.ts` once it has loaded. */
const LATER_ICON_NAMES = [
  "back",
  "plus",
  "trash",
  "send",
  "refresh",
  "check",
  "bell",
  "grip",
  "reply",
  "edit",
  "close",
  "clip",
  "download",
  "play",
  "place",
  "user",
  "mic",
] as const;

export type LaterIconName = (typeof LATER_ICON_NAMES)[number];
export type IconName = keyof typeof FIRST_VIEW_ICONS | LaterIconName;
export const ICON_NAMES: IconName[] = [...(Object.keys(FIRST_VIEW_ICONS) as IconName[]), ...LATER_ICON_NAMES];

let laterIcons: Record<LaterIconName, LucideIcon> | null = null;
const waiting = new Set<() => void>();

/** Loads the drawings not in the first script; the frame starts this once it is drawn. */
export const loadLaterIcons: () => Promise<void> = loadOnce(() =>
  import("./laterIcons.ts").then(({ LATER_ICONS }) => {
    laterIcons = LATER_ICONS;
    for (const redraw of waiting) redraw();
  }),
);

function subscribe(redraw: () => void): () => void {
  waiting.add(redraw);
  return () => waiting.delete(redraw);
}

export interface IconProps {
  name: IconName;
  size?: number;
  className?: string;
}

/** A line drawing in the current text colour; hidden from assistive technology. */
export function Icon({ name, size = 16, className }: IconProps) {
  const later = useSyncExternalStore(subscribe, () => laterIcons);
  const Drawing: LucideIcon | undefined = name in FIRST_VIEW_ICONS ? FIRST_VIEW_ICONS[name as keyof typeof FIRST_VIEW_ICONS] : later?.[name as LaterIconName];
  useEffect(() => {
    if (!Drawing) void loadLaterIcons().catch(() => {});
  }, [Drawing]);
  const classes = className ? `icon icon-${name} ${className}` : `icon icon-${name}`;
  const look = { fill: "none", stroke: "currentColor", strokeWidth: 1.7, strokeLinecap: "round", strokeLinejoin: "round" } as const;
  if (!Drawing) {
    // An empty drawing of the same size holds the place until the drawing loads.
    return <svg width={size} height={size} viewBox="0 0 24 24" className={classes} {...look} aria-hidden="true" focusable="false" />;
  }
  return <Drawing size={size} className={classes} {...look} absoluteStrokeWidth={false} aria-hidden="true" focusable="false" />;
}
