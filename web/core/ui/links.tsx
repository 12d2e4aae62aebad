// Links and redirects inside the interface. The router's own `Link`, `NavLink`
// and `Navigate` also carry the framework mode's prefetching, server-component,
// view-transition and relative-path parts, which this interface never uses and
// which would all ship in the first script. These follow the same rules with the
// router's small hooks: a plain left click navigates in the page, while a
// modified click, another button or a target leaves it to the browser; the
// address shown on hover is the real one.
import { useEffect, type AnchorHTMLAttributes, type MouseEvent } from "react";
import { useHref, useLinkClickHandler, useNavigate } from "react-router";

type AnchorProps = Omit<AnchorHTMLAttributes<HTMLAnchorElement>, "href">;

export interface AppLinkProps extends AnchorProps {
  to: string;
  replace?: boolean;
}

export function AppLink({ to, replace, target, onClick, ...anchor }: AppLinkProps) {
  const href = useHref(to);
  const follow = useLinkClickHandler<HTMLAnchorElement>(to, { replace, target });
  const onClickLink = (event: MouseEvent<HTMLAnchorElement>) => {
    onClick?.(event);
    if (!event.defaultPrevented) follow(event);
  };
  return <a {...anchor} href={href} target={target} onClick={onClickLink} />;
}

/** Replaces the current address by `to` once drawn, as a redirect. */
export function Redirect({ to }: { to: string }) {
  const navigate = useNavigate();
  useEffect(() => {
    void navigate(to, { replace: true });
  }, [navigate, to]);
  return null;
}
