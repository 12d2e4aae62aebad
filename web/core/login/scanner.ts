// The phone shell's barcode scanner: camera permission, then a full-screen
// scan for QR codes only.
import { invokeShell } from "../shell/bridge.ts";

export const CAMERA_DENIED_TEXT = "Нет доступа к камере. Разрешить можно в настройках телефона.";

function isGranted(answer: unknown): boolean {
  if (answer === true || answer === "granted") return true;
  return typeof answer === "object" && answer !== null && (answer as { camera?: unknown }).camera === "granted";
}

/** Checks, then asks for, the camera; false when it stays refused. */
export async function ensureCameraPermission(): Promise<boolean> {
  if (isGranted(await invokeShell("barcode-scanner:check_permissions"))) return true;
  return isGranted(await invokeShell("barcode-scanner:request_permissions"));
}

/** The scanned QR code's text, or "" when it held none. */
export async function scanQrCode(): Promise<string> {
  const answer = await invokeShell<unknown>("barcode-scanner:scan", { windowed: false, formats: ["QR_CODE"] });
  if (typeof answer === "string") return answer;
  const content = typeof answer === "object" && answer !== null ? (answer as { content?: unknown }).content : undefined;
  return typeof content === "string" ? content : "";
}
