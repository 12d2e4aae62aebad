// Draws the application's PNG icons (the logo mark on the brand gradient) into
// web/public and the desktop's icon theme folder of the shell. Run with
// `npm run icons --workspace web` after changing the logo; the results are
// committed so the build needs no image tools.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { deflateSync } from "node:zlib";

type Point = [number, number];
type Segment = [Point, Point];

const GRADIENT_FROM = [0x72, 0x94, 0xc0];
const GRADIENT_TO = [0x46, 0x6b, 0x9b];

function arc(center: Point, radius: number, fromDeg: number, toDeg: number, steps = 12): Point[] {
  const points: Point[] = [];
  for (let i = 0; i <= steps; i += 1) {
    const angle = ((fromDeg + ((toDeg - fromDeg) * i) / steps) * Math.PI) / 180;
    points.push([center[0] + radius * Math.cos(angle), center[1] + radius * Math.sin(angle)]);
  }
  return points;
}

/** The left bracket on the 24-unit grid, as a polyline; the right one is its mirror. */
function leftBracket(): Point[] {
  return [[9.6, 4.4], ...arc([6.6, 6], 1.6, -90, -180), ...arc([6.6, 18], 1.6, 180, 90), [9.6, 19.6]];
}

function segmentsOf(polyline: Point[]): Segment[] {
  return polyline.slice(1).map((point, i) => [polyline[i], point]);
}

const LEFT = segmentsOf(leftBracket());
const RIGHT = segmentsOf(leftBracket().map(([x, y]) => [24 - x, y] as Point));
const STROKES = [...LEFT, ...RIGHT];

function distanceToSegment(p: Point, [a, b]: Segment): number {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const length2 = dx * dx + dy * dy;
  const t = length2 === 0 ? 0 : Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length2));
  return Math.hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

function onMark(p: Point, strokeWidth: number): boolean {
  if (Math.hypot(p[0] - 12, p[1] - 12) <= 2.3) return true;
  return STROKES.some((segment) => distanceToSegment(p, segment) <= strokeWidth / 2);
}

function insideRoundedSquare(x: number, y: number, size: number, radius: number): boolean {
  const cx = Math.min(Math.max(x, radius), size - radius);
  const cy = Math.min(Math.max(y, radius), size - radius);
  return Math.hypot(x - cx, y - cy) <= radius;
}

interface IconSpec {
  /** Path from the web folder. */
  file: string;
  size: number;
  /** Corner radius as a share of the size; 0 for a full square. */
  cornerShare: number;
  /** The mark's size as a share of the icon. */
  markShare: number;
}

function draw({ size, cornerShare, markShare }: IconSpec): Buffer {
  const samples = 4;
  const pixels = Buffer.alloc(size * size * 4);
  const markSize = size * markShare;
  const markOffset = (size - markSize) / 2;
  const radius = size * cornerShare;
  const angle = (150 * Math.PI) / 180;
  const direction: Point = [Math.sin(angle), -Math.cos(angle)];
  const lineLength = Math.abs(size * direction[0]) + Math.abs(size * direction[1]);
  for (let py = 0; py < size; py += 1) {
    for (let px = 0; px < size; px += 1) {
      let background = 0;
      let mark = 0;
      for (let sy = 0; sy < samples; sy += 1) {
        for (let sx = 0; sx < samples; sx += 1) {
          const x = px + (sx + 0.5) / samples;
          const y = py + (sy + 0.5) / samples;
          if (radius > 0 && !insideRoundedSquare(x, y, size, radius)) continue;
          background += 1;
          const grid: Point = [((x - markOffset) / markSize) * 24, ((y - markOffset) / markSize) * 24];
          if (onMark(grid, 2.6)) mark += 1;
        }
      }
      const total = samples * samples;
      const t = Math.max(0, Math.min(1, ((px - size / 2) * direction[0] + (py - size / 2) * direction[1]) / lineLength + 0.5));
      const markCover = background === 0 ? 0 : mark / background;
      const offset = (py * size + px) * 4;
      for (let channel = 0; channel < 3; channel += 1) {
        const base = GRADIENT_FROM[channel] + (GRADIENT_TO[channel] - GRADIENT_FROM[channel]) * t;
        pixels[offset + channel] = Math.round(base + (255 - base) * markCover);
      }
      pixels[offset + 3] = Math.round((background / total) * 255);
    }
  }
  return encodePng(size, pixels);
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Buffer): number {
  let crc = 0xffffffff;
  for (const byte of bytes) crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function encodePng(size: number, rgba: Buffer): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y += 1) {
    rows[y * (size * 4 + 1)] = 0; // no filter
    rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const DESKTOP_THEME = "../shell/platform/gtk/data/icons/hicolor";

const ICONS: IconSpec[] = [
  { file: "public/icon-192.png", size: 192, cornerShare: 10 / 32, markShare: 0.52 },
  { file: "public/icon-512.png", size: 512, cornerShare: 10 / 32, markShare: 0.52 },
  // Maskable icons are cropped by the system: full bleed, mark inside the safe zone.
  { file: "public/icon-maskable.png", size: 512, cornerShare: 0, markShare: 0.42 },
  // iOS rounds the corners itself.
  { file: "public/apple-touch-icon.png", size: 180, cornerShare: 0, markShare: 0.52 },
  // The desktop's icon theme; the scalable one beside them is public/favicon.svg's drawing.
  { file: `${DESKTOP_THEME}/32x32/apps/com.mirovela.app.png`, size: 32, cornerShare: 10 / 32, markShare: 0.52 },
  { file: `${DESKTOP_THEME}/128x128/apps/com.mirovela.app.png`, size: 128, cornerShare: 10 / 32, markShare: 0.52 },
];

const webDir = join(import.meta.dirname, "..");
for (const icon of ICONS) {
  const path = join(webDir, icon.file);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, draw(icon));
  console.log(`wrote ${icon.file}`);
}
