import { translate } from "../i18n/language.ts";
import { Icon, type IconName } from "../ui/Icon.tsx";
import { setThemePreference, useThemePreference, type ThemePreference } from "./theme.ts";

const CHOICES: { preference: ThemePreference; icon: IconName; title: string }[] = [
  { preference: "light", icon: "sun", title: "Светлая тема" },
  { preference: "dark", icon: "moon", title: "Тёмная тема" },
  { preference: "system", icon: "auto", title: "Как в системе" },
];

export function ThemeSwitch() {
  const current = useThemePreference();
  return (
    <div className="segmented" role="group" aria-label={translate("Тема оформления")}>
      {CHOICES.map((choice) => (
        <button
          key={choice.preference}
          type="button"
          className={choice.preference === current ? "segmented-item active" : "segmented-item"}
          title={translate(choice.title)}
          aria-label={translate(choice.title)}
          aria-pressed={choice.preference === current}
          onClick={() => setThemePreference(choice.preference)}
        >
          <Icon name={choice.icon} size={15} />
        </button>
      ))}
    </div>
  );
}
