import { translate } from "../../../core/i18n/language.ts";
import "./recipients.css";

function Group({ label, addresses }: { label: string; addresses: readonly string[] }) {
  const shown = addresses.filter((address) => address.trim() !== "");
  return (
    <div className="recipient-group">
      <span className="recipient-group-label">
        {label}
        {" · "}
        {shown.length}
      </span>
      <span className="recipient-group-list">
        {shown.length === 0
          ? "—"
          : shown.map((address) => (
              <span key={address} className="recipient-pill">
                {address}
              </span>
            ))}
      </span>
    </div>
  );
}

/** "To" and, when there are copies, "Cc", each with its count and addresses. */
export function RecipientGroups({ to, cc }: { to: readonly string[]; cc?: readonly string[] }) {
  return (
    <div className="recipient-groups">
      <Group label={translate("Кому")} addresses={to} />
      {cc && cc.some((address) => address.trim() !== "") && <Group label={translate("Копия")} addresses={cc} />}
    </div>
  );
}
