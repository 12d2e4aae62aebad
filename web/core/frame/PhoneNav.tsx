import { useEffect } from "react";
import { translate } from "../i18n/language.ts";
import { LanguageSwitch } from "../i18n/LanguageSwitch.tsx";
import { Icon } from "../ui/Icon.tsx";
import { MenuLink } from "./MenuLink.tsx";
import { pinnedEntries, sheetEntries } from "./menu.ts";
import { ThemeSwitch } from "./ThemeSwitch.tsx";

export interface PhoneNavProps {
  unread: number;
  sheetOpen: boolean;
  onToggleSheet(): void;
  onCloseSheet(): void;
  onSignOut(): void;
}

const linkClass = (active: boolean) => (active ? "tab active" : "tab");
const menuItemClass = (active: boolean) => (active ? "menu-item active" : "menu-item");

/** The phone tab bar and its sheet; both keep the default order. */
export function PhoneNav({ unread, sheetOpen, onToggleSheet, onCloseSheet, onSignOut }: PhoneNavProps) {
  useEffect(() => {
    if (!sheetOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onCloseSheet();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [sheetOpen, onCloseSheet]);

  return (
    <>
      {sheetOpen && (
        <div className="sheet-backdrop" onClick={onCloseSheet}>
          <div className="sheet" role="dialog" aria-label={translate("Ещё")} onClick={(event) => event.stopPropagation()}>
            <nav className="sheet-menu">
              {sheetEntries().map((entry) => (
                <MenuLink key={entry.path} to={entry.path} className={menuItemClass} onClick={onCloseSheet}>
                  <Icon name={entry.icon} />
                  <span>{translate(entry.label)}</span>
                </MenuLink>
              ))}
            </nav>
            <div className="sheet-controls">
              <ThemeSwitch />
              <LanguageSwitch />
              <button type="button" className="btn btn-secondary" onClick={onSignOut}>
                <Icon name="logout" />
                {translate("Выйти")}
              </button>
            </div>
          </div>
        </div>
      )}
      <nav className="tabbar" aria-label={translate("Mirovela")}>
        {pinnedEntries().map((entry) => (
          <MenuLink key={entry.path} to={entry.path} className={linkClass} onClick={onCloseSheet}>
            <span className="tab-icon">
              <Icon name={entry.icon} size={20} />
              {entry.path === "/mail" && unread > 0 && <span className="tab-dot" aria-label={translate("Непрочитанных писем")} />}
            </span>
            <span className="tab-label">{translate(entry.label)}</span>
          </MenuLink>
        ))}
        <button type="button" className={sheetOpen ? "tab active" : "tab"} aria-expanded={sheetOpen} onClick={onToggleSheet}>
          <span className="tab-icon">
            <Icon name="settings" size={20} />
          </span>
          <span className="tab-label">{translate("Ещё")}</span>
        </button>
      </nav>
    </>
  );
}
