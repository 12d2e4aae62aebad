import {
  Bell,
  Check,
  ChevronLeft,
  CircleAlert,
  Clock,
  Database,
  Download,
  GripVertical,
  Inbox,
  LayoutGrid,
  ListChecks,
  LoaderCircle,
  LogOut,
  Mail,
  MapPin,
  MessageSquare,
  Mic,
  Moon,
  Paperclip,
  Pencil,
  Play,
  Plus,
  RefreshCw,
  Reply,
  Search,
  Send,
  Settings,
  Sparkles,
  Sun,
  SunMoon,
  Trash2,
  User,
  X,
  type LucideIcon,
} from "lucide-react";

const ICONS = {
  chat: MessageSquare,
  mail: Mail,
  tasks: ListChecks,
  settings: Settings,
  plus: Plus,
  trash: Trash2,
  send: Send,
  refresh: RefreshCw,
  logout: LogOut,
  check: Check,
  alert: CircleAlert,
  back: ChevronLeft,
  bell: Bell,
  grip: GripVertical,
  grid: LayoutGrid,
  reply: Reply,
  edit: Pencil,
  close: X,
  clock: Clock,
  clip: Paperclip,
  download: Download,
  spark: Sparkles,
  inbox: Inbox,
  loader: LoaderCircle,
  play: Play,
  place: MapPin,
  user: User,
  search: Search,
  sun: Sun,
  mic: Mic,
  moon: Moon,
  auto: SunMoon,
  database: Database,
} satisfies Record<string, LucideIcon>;

export type IconName = keyof typeof ICONS;
export const ICON_NAMES = Object.keys(ICONS) as IconName[];

export interface IconProps {
  name: IconName;
  size?: number;
  className?: string;
}

/** A line drawing in the current text colour; hidden from assistive technology. */
export function Icon({ name, size = 16, className }: IconProps) {
  const Drawing = ICONS[name];
  return (
    <Drawing
      size={size}
      className={className ? `icon icon-${name} ${className}` : `icon icon-${name}`}
      fill="none"
      stroke="currentColor"
      strokeWidth={1.7}
      strokeLinecap="round"
      strokeLinejoin="round"
      absoluteStrokeWidth={false}
      aria-hidden="true"
      focusable="false"
    />
  );
}
