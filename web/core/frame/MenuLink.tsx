import { useLocation } from "react-router";
import { AppLink, type AppLinkProps } from "../ui/links.tsx";
import { isEntryActive } from "./menu.ts";

export interface MenuLinkProps extends Omit<AppLinkProps, "className"> {
  /** The class when the link's section is open and when it is not. */
  className(active: boolean): string;
}

/** A menu entry: marked as the current page while its section is open (`/` only on itself). */
export function MenuLink({ to, className, ...link }: MenuLinkProps) {
  const active = isEntryActive(to, useLocation().pathname);
  return <AppLink {...link} to={to} className={className(active)} aria-current={active ? "page" : undefined} />;
}
