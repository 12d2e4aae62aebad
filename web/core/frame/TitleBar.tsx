import { useLocation, useNavigate } from "react-router";
import { translate } from "../i18n/language.ts";
import { Icon } from "../ui/Icon.tsx";
import { titleFor } from "./menu.ts";

/** The desktop title bar; the style sheet shows it only under `is-desktop`. */
export function TitleBar() {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const title = titleFor(pathname);
  return (
    <div className="titlebar" data-drag-region="">
      <div className="titlebar-buttons">
        <button type="button" className="titlebar-button" title={translate("Назад")} aria-label={translate("Назад")} onClick={() => navigate(-1)}>
          <Icon name="back" />
        </button>
        <button type="button" className="titlebar-button" title={translate("Вперёд")} aria-label={translate("Вперёд")} onClick={() => navigate(1)}>
          <Icon name="back" className="flip" />
        </button>
      </div>
      <div className="titlebar-title">{title ? translate(title) : ""}</div>
    </div>
  );
}
