// The one accessibility check of the browser tests: axe-core with the WCAG 2.1
// A and AA rules and its best practices. A serious or critical finding fails.
// So does text whose contrast axe cannot measure because a gradient or an image
// is drawn behind it, except decoration hidden from assistive technology (an
// avatar's initials): that text is measured here against every colour of its
// gradient instead.
import { AxeBuilder } from "@axe-core/playwright";
import { expect } from "vitest";
import type { Page } from "./browser.ts";

const RULE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"];

/** Reasons axe gives when it cannot compute a contrast: the text stands on a drawn background. */
const UNMEASURED_BACKGROUNDS = new Set(["bgGradient", "bgImage"]);

export interface Scope {
  /** Only this block (a CSS selector). */
  include?: string;
  /** Blocks whose content is not ours, such as a letter's own frame. */
  exclude?: string[];
}

interface CheckResult {
  any: { data?: unknown }[];
}

function unmeasured(check: CheckResult): boolean {
  return check.any.some(({ data }) => {
    const key = (data as { messageKey?: unknown } | null)?.messageKey;
    return typeof key === "string" && UNMEASURED_BACKGROUNDS.has(key);
  });
}

/** The first few places, enough to find the rest. */
function places(targets: string[]): string {
  const shown = targets.slice(0, 4).join(", ");
  return targets.length > 4 ? `${shown} and ${targets.length - 4} more` : shown;
}

/**
 * For each selector: null when the text is read by assistive technology (so a
 * checker must be able to measure it), else its lowest contrast against the
 * colours of the gradient behind it and the ratio it needs.
 */
function measureDecoration(selectors: string[]): ({ lowest: number; needed: number } | null)[] {
  type Rgba = [number, number, number, number];
  const parse = (text: string): Rgba[] =>
    [...text.matchAll(/rgba?\(([^)]*)\)|color\(srgb ([^)]*)\)/g)].map((match) => {
      const srgb = match[2] !== undefined;
      const parts = (match[1] ?? match[2])
        .split(/[\s,/]+/)
        .filter(Boolean)
        .map(Number);
      const [r, g, b] = srgb ? parts.slice(0, 3).map((part) => part * 255) : parts.slice(0, 3);
      return [r, g, b, parts[3] ?? 1];
    });
  const over = (top: Rgba, bottom: Rgba): Rgba => [0, 1, 2].map((i) => top[i] * top[3] + bottom[i] * (1 - top[3])).concat(1) as Rgba;
  const luminance = ([r, g, b]: Rgba) => {
    const linear = (value: number) => {
      const share = value / 255;
      return share <= 0.04045 ? share / 12.92 : ((share + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  const contrast = (one: Rgba, two: Rgba) => {
    const [light, dark] = [luminance(one), luminance(two)].sort((a, b) => b - a);
    return (light + 0.05) / (dark + 0.05);
  };
  return selectors.map((selector) => {
    const element = document.querySelector(selector);
    if (!element || !element.closest('[aria-hidden="true"]')) return null;
    let painted: Element | null = element;
    while (painted && getComputedStyle(painted).backgroundImage === "none") painted = painted.parentElement;
    let base: Element | null = painted;
    let under: Rgba = [255, 255, 255, 1];
    while (base) {
      const [colour] = parse(getComputedStyle(base).backgroundColor);
      if (colour && colour[3] === 1) {
        under = colour;
        break;
      }
      base = base.parentElement;
    }
    const stops = painted ? parse(getComputedStyle(painted).backgroundImage).map((stop) => over(stop, under)) : [under];
    const style = getComputedStyle(element);
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    const [text] = parse(style.color);
    const lowest = Math.min(...stops.map((stop) => contrast(over(text, stop), stop)));
    return { lowest, needed: large ? 3 : 4.5 };
  });
}

/** Every grave finding on the page as it stands, each prefixed with `label`. */
export async function accessibilityFindings(page: Page, label: string, scope: Scope = {}): Promise<string[]> {
  let builder = new AxeBuilder({ page }).withTags(RULE_TAGS);
  if (scope.include) builder = builder.include(scope.include);
  for (const selector of scope.exclude ?? []) builder = builder.exclude(selector);
  const result = await builder.analyze();
  const grave = result.violations
    .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
    .map((violation) => `${label}: ${violation.id} at ${places(violation.nodes.map((node) => node.target.join(" ")))}`);

  const drawnBehind = result.incomplete
    .filter((rule) => rule.id === "color-contrast")
    .flatMap((rule) => rule.nodes.filter((node) => unmeasured(node)))
    .map((node) => node.target.join(" "));
  const measured = await page.evaluate(measureDecoration, drawnBehind);
  const unmeasurable = drawnBehind.filter((_, index) => measured[index] === null);
  if (unmeasurable.length > 0) grave.push(`${label}: contrast not measurable at ${places(unmeasurable)}`);
  const faint = drawnBehind.flatMap((target, index) => {
    const found = measured[index];
    return found && found.lowest < found.needed ? [`${target} (${found.lowest.toFixed(2)} of ${found.needed})`] : [];
  });
  if (faint.length > 0) grave.push(`${label}: decoration below contrast at ${places(faint)}`);
  return grave;
}

/** No grave finding on the page (or inside the scope) as it stands. */
export async function expectAccessible(page: Page, label: string, scope: Scope = {}): Promise<void> {
  expect(await accessibilityFindings(page, label, scope)).toEqual([]);
}
