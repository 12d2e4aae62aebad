// The order of the menu: rows with a grip, their position and two buttons;
// rows move by native drag and drop or by the buttons.
import { useState, type DragEvent } from "react";
import { translate as t } from "../../core/i18n/language.ts";
import { Icon } from "../../core/ui/Icon.tsx";
import { menuLabel, moveBefore, swapWithNeighbour } from "./menuOrder.ts";
import { SettingsCard } from "./SettingsCard.tsx";

export type MenuSaveState = "idle" | "saving" | "saved" | "failed";

const STATE_TEXT: Record<MenuSaveState, string> = {
  idle: "",
  saving: "Сохраняю…",
  saved: "Сохранено",
  failed: "Не сохранилось",
};

export interface MenuOrderCardProps {
  order: readonly string[];
  saveState: MenuSaveState;
  onChange: (order: string[]) => void;
}

export function MenuOrderCard({ order, saveState, onChange }: MenuOrderCardProps) {
  const [dragged, setDragged] = useState<string | null>(null);
  const [over, setOver] = useState<string | null>(null);

  const change = (next: string[]) => {
    if (next.some((path, i) => path !== order[i])) onChange(next);
  };

  const onDragStart = (event: DragEvent, path: string) => {
    event.dataTransfer.effectAllowed = "move";
    event.dataTransfer.setData("text/plain", path);
    setDragged(path);
  };
  const onDragOver = (event: DragEvent, path: string) => {
    if (dragged === null) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
    if (over !== path) setOver(path);
  };
  const onDrop = (event: DragEvent, target: string) => {
    event.preventDefault();
    const source = dragged ?? event.dataTransfer.getData("text/plain");
    setDragged(null);
    setOver(null);
    if (source) change(moveBefore(order, source, target));
  };
  const onDragEnd = () => {
    setDragged(null);
    setOver(null);
  };

  const state = STATE_TEXT[saveState];
  return (
    <SettingsCard
      title={t("Порядок пунктов меню")}
      description={t("Перетащи за ручку слева. Что чаще нужно — выше")}
      aside={
        <span className={`menu-order-state ${saveState === "failed" ? "is-failed" : ""}`} role="status">
          {state && t(state)}
        </span>
      }
    >
      <ol className="menu-order">
        {order.map((path, index) => {
          const label = t(menuLabel(path));
          const classes = ["menu-order-row", dragged === path ? "is-dragged" : "", over === path && dragged !== path ? "is-over" : ""];
          return (
            <li
              key={path}
              className={classes.join(" ").trim()}
              draggable
              data-path={path}
              onDragStart={(event) => onDragStart(event, path)}
              onDragOver={(event) => onDragOver(event, path)}
              onDragLeave={() => over === path && setOver(null)}
              onDrop={(event) => onDrop(event, path)}
              onDragEnd={onDragEnd}
            >
              <span className="menu-order-grip" title={t("Перетащить")} aria-hidden="true">
                <Icon name="grip" size={16} />
              </span>
              <span className="menu-order-number num">{index + 1}</span>
              <span className="menu-order-label">{label}</span>
              <button
                type="button"
                className="btn btn-ghost btn-sm"
                aria-label={`${t("Выше")}: ${label}`}
                disabled={index === 0}
                onClick={() => change(swapWithNeighbour(order, index, -1))}
              >
                {t("Выше")}
              </button>
              <button
                type="button"
                className="btn btn-ghost btn-sm"
                aria-label={`${t("Ниже")}: ${label}`}
                disabled={index === order.length - 1}
                onClick={() => change(swapWithNeighbour(order, index, 1))}
              >
                {t("Ниже")}
              </button>
            </li>
          );
        })}
      </ol>
    </SettingsCard>
  );
}
