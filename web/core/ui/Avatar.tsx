import { hueOf, initialsOf } from "../format/index.ts";

export function avatarHue(name: string | null | undefined, address: string | null | undefined): number {
  return 186 + (hueOf(address || name || "?") % 54);
}

export function Avatar({ name, address, size = "md" }: { name?: string | null; address?: string | null; size?: "md" | "sm" }) {
  const hue = avatarHue(name, address);
  return (
    // The initials repeat the name shown beside them: decoration, kept out of assistive technology.
    <span
      className={`avatar avatar-${size}`}
      aria-hidden="true"
      title={address ?? undefined}
      style={{ background: `linear-gradient(145deg, hsl(${hue}, 30%, 38%), hsl(${hue + 22}, 32%, 28%))` }}
    >
      {initialsOf(name, address)}
    </span>
  );
}
