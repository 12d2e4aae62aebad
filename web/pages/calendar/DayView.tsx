// The day as a plan: breaks between meetings, overlapping meetings together,
// optional meetings apart.
import type { CalendarEvent } from "../../core/api/types.ts";
import { translate } from "../../core/i18n/language.ts";
import { Icon } from "../../core/ui/Icon.tsx";
import { DaySkeleton } from "../../core/ui/Skeleton.tsx";
import { EventCard, type EventPref } from "./EventCard.tsx";
import { dayPlan } from "./layout.ts";

export interface DayViewProps {
  events: CalendarEvent[];
  loading: boolean;
  savingKey: string | null;
  onPref(event: CalendarEvent, change: EventPref): Promise<string | null>;
  onDelete(event: CalendarEvent): void;
}

export const eventKey = (event: CalendarEvent) => `${event.uid ?? ""}${event.start}`;

export function DayView({ events, loading, savingKey, onPref, onDelete }: DayViewProps) {
  if (events.length === 0) return loading ? <DaySkeleton count={4} /> : <p className="cal-none">{translate("Встреч нет")}</p>;
  const { blocks, optional } = dayPlan(events);
  const card = (event: CalendarEvent) => (
    <EventCard key={eventKey(event)} event={event} saving={savingKey === eventKey(event)} onPref={onPref} onDelete={onDelete} />
  );
  return (
    <div className="cal-day">
      {blocks.map((block, index) =>
        block.kind === "break" ? (
          <div key={`break-${index}`} className="cal-break">
            <span>{block.label}</span>
          </div>
        ) : block.together ? (
          <div key={eventKey(block.events[0])} className="cal-together">
            <div className="cal-together-head">
              <Icon name="alert" size={14} />
              {translate("Одновременно")}
            </div>
            {block.events.map(card)}
          </div>
        ) : (
          block.events.map(card)
        ),
      )}
      {optional.length > 0 && (
        <>
          <h3 className="cal-optional-head">{`${translate("Вспомогательные")} · ${optional.length}`}</h3>
          <div className="cal-optional">{optional.map(card)}</div>
        </>
      )}
    </div>
  );
}
