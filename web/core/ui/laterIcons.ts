// The drawings that the sign-in page and the frame do not show when they are
// first drawn; `Icon` loads them on demand.
import {
  Bell,
  Check,
  ChevronLeft,
  Download,
  GripVertical,
  MapPin,
  Mic,
  Paperclip,
  Pencil,
  Play,
  Plus,
  RefreshCw,
  Reply,
  Send,
  Trash2,
  User,
  X,
  type LucideIcon,
} from "lucide-react";
import type { LaterIconName } from "./Icon.tsx";

export const LATER_ICONS = {
  back: ChevronLeft,
  plus: Plus,
  trash: Trash2,
  send: Send,
  refresh: RefreshCw,
  check: Check,
  bell: Bell,
  grip: GripVertical,
  reply: Reply,
  edit: Pencil,
  close: X,
  clip: Paperclip,
  download: Download,
  play: Play,
  place: MapPin,
  user: User,
  mic: Mic,
} satisfies Record<LaterIconName, LucideIcon>;
