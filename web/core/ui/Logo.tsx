import { translate } from "../i18n/language.ts";

const LEFT_BRACKET = "M9.6 4.4H6.6A1.6 1.6 0 0 0 5 6v12a1.6 1.6 0 0 0 1.6 1.6h3";
const RIGHT_BRACKET = "M14.4 4.4h3A1.6 1.6 0 0 1 19 6v12a1.6 1.6 0 0 1-1.6 1.6h-3";

/** Two rounded brackets facing each other with a dot between them. */
export function LogoMark({ size = 20 }: { size?: number }) {
  const stroke = size <= 20 ? 2.9 : 2.6;
  return (
    <svg className="logo-mark" width={size} height={size} viewBox="0 0 24 24" role="img" aria-label={translate("Mirovela")}>
      <path d={LEFT_BRACKET} fill="none" stroke="currentColor" strokeWidth={stroke} strokeLinecap="round" strokeLinejoin="round" />
      <path d={RIGHT_BRACKET} fill="none" stroke="currentColor" strokeWidth={stroke} strokeLinecap="round" strokeLinejoin="round" />
      <circle cx={12} cy={12} r={2.3} fill="currentColor" />
    </svg>
  );
}

export function LogoTile({ size = 32, radius = 10 }: { size?: number; radius?: number }) {
  return (
    <span className="logo-tile" style={{ width: size, height: size, borderRadius: radius }}>
      <LogoMark size={Math.round(size * 0.52)} />
    </span>
  );
}
