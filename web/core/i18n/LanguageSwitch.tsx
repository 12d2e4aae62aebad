import { setLanguage, translate, type Language } from "./language.ts";
import { useLanguage } from "./useLanguage.ts";

const CHOICES: { language: Language; label: string; title: string }[] = [
  { language: "ru", label: "RU", title: "Русский" },
  { language: "en", label: "EN", title: "English" },
];

export function LanguageSwitch() {
  const language = useLanguage();
  return (
    <div className="segmented" role="group" aria-label={translate("Язык интерфейса")}>
      {CHOICES.map((choice) => (
        <button
          key={choice.language}
          type="button"
          className={choice.language === language ? "segmented-item active" : "segmented-item"}
          title={choice.title}
          aria-pressed={choice.language === language}
          onClick={() => setLanguage(choice.language)}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}
