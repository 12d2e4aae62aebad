import type { Job, Reminder } from "../api/types.ts";
import { dateLocale, translate } from "../i18n/language.ts";
import { LanguageSwitch } from "../i18n/LanguageSwitch.tsx";
import { Icon } from "../ui/Icon.tsx";
import { LogoTile } from "../ui/Logo.tsx";
import { JobCard, RemindersStrip } from "./lateParts.tsx";
import { MenuLink } from "./MenuLink.tsx";
import type { NavEntry } from "./menu.ts";
import { ThemeSwitch } from "./ThemeSwitch.tsx";

const menuItemClass = (active: boolean) => (active ? "menu-item active" : "menu-item");

export interface SidebarProps {
  entries: NavEntry[];
  unread: number;
  jobs: Job[];
  reminders: Reminder[];
  onSnooze(id: string): void;
  onDismiss(id: string): void;
  onSignOut(): void;
}

export function Sidebar({ entries, unread, jobs, reminders, onSnooze, onDismiss, onSignOut }: SidebarProps) {
  return (
    <aside className="sidebar">
      <div className="brand">
        <LogoTile size={32} />
        <div className="brand-text">
          <div className="brand-name">{translate("Mirovela")}</div>
          <div className="brand-line">Private by design</div>
        </div>
      </div>
      <nav className="menu" aria-label={translate("Mirovela")}>
        {entries.map((entry) => (
          <MenuLink key={entry.path} to={entry.path} className={menuItemClass}>
            <Icon name={entry.icon} />
            <span className="menu-label">{translate(entry.label)}</span>
            {entry.path === "/mail" && unread > 0 && (
              <span className="badge" title={translate("Непрочитанных писем на почтовом сервере")}>
                {unread.toLocaleString(dateLocale())}
              </span>
            )}
          </MenuLink>
        ))}
      </nav>
      <div className="sidebar-foot">
        <RemindersStrip reminders={reminders} onSnooze={onSnooze} onDismiss={onDismiss} />
        {jobs.map((job) => (
          <JobCard key={job.id} job={job} />
        ))}
        <div className="sidebar-controls">
          <LanguageSwitch />
          <ThemeSwitch />
          <button type="button" className="icon-button" title={translate("Выйти")} aria-label={translate("Выйти")} onClick={onSignOut}>
            <Icon name="logout" />
          </button>
        </div>
      </div>
    </aside>
  );
}
