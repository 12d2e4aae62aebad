import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, IPHONE_AGENT, removeFakeBridge, type FakeBridge } from "../../../test/fakeBridge.ts";
import { installBackend, type FakeBackend } from "../../../test/testBackend.ts";
import { AttachmentsPanel } from "./AttachmentsPanel.tsx";

let backend: FakeBackend;
let bridge: FakeBridge;
const share = vi.fn<(data: ShareData) => Promise<void> | undefined>();
const linkClicks = vi.fn();

const LETTER = {
  id: "l1",
  attachment_meta: [
    { filename: "Приказ.pdf", content_type: "application/pdf", size: 2048 },
    { filename: "Архив.zip", content_type: "application/zip", size: 4096 },
  ],
};

function serveFiles() {
  backend.on("GET", "/api/emails/l1/attachments", []);
  backend.on("GET", /\/attachments\/\d+\/file$/, (call) =>
    call.path.includes("/0/")
      ? new Response("%PDF-1.4", { headers: { "Content-Type": "application/pdf" } })
      : new Response("PK", { headers: { "Content-Type": "application/zip" } }),
  );
}

beforeEach(() => {
  backend = installBackend();
  serveFiles();
  bridge = installFakeBridge({ open_attachment: () => "opened" }, IPHONE_AGENT);
  share.mockReset();
  linkClicks.mockReset();
  Object.defineProperty(navigator, "share", { value: share, configurable: true });
  Object.defineProperty(navigator, "canShare", { value: () => true, configurable: true });
  vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: () => "blob:file", revokeObjectURL: () => {} }));
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(linkClicks);
});
afterEach(() => {
  removeFakeBridge();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  Reflect.deleteProperty(navigator, "share");
  Reflect.deleteProperty(navigator, "canShare");
});

describe("attachments on a phone inside the shell", () => {
  it("previews a PDF on the phone itself, never asking the desktop shell to open it", async () => {
    render(<AttachmentsPanel letter={LETTER} />);
    const open = screen.getAllByTitle("Посмотреть файл")[0];
    fireEvent.click(open);
    const preview = await screen.findByRole("dialog", { name: "Приказ.pdf" });
    expect(preview.querySelector("iframe")).toHaveAttribute("src", "blob:file");
    expect(bridge.callsOf("open_attachment")).toEqual([]);
  });

  it.each<[string, () => Promise<void> | undefined, { dialog: boolean; link: boolean }]>([
    ["the share sheet takes the file", () => Promise.resolve(), { dialog: false, link: false }],
    ["the share sheet gives no promise", () => undefined, { dialog: true, link: false }],
    ["the gesture was lost", () => Promise.reject(new DOMException("gesture", "NotAllowedError")), { dialog: true, link: false }],
    ["the user cancels", () => Promise.reject(new DOMException("cancel", "AbortError")), { dialog: false, link: false }],
    ["the sheet fails otherwise", () => Promise.reject(new Error("share failed")), { dialog: false, link: true }],
  ])("saves a file without a preview when %s", async (_case, answer, expected) => {
    share.mockImplementationOnce(answer);
    render(<AttachmentsPanel letter={LETTER} />);
    fireEvent.click(screen.getAllByTitle("Посмотреть файл")[1]);
    await waitFor(() => expect(share).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(screen.getAllByTitle("Посмотреть файл")[1]).toBeEnabled());
    expect(share.mock.calls[0][0].files?.[0].name).toBe("Архив.zip");
    expect(screen.queryByRole("dialog", { name: "Файл готов" }) !== null).toBe(expected.dialog);
    expect(linkClicks).toHaveBeenCalledTimes(expected.link ? 1 : 0);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("offers a prepared file to the share sheet from the dialog's own press, and closes it", async () => {
    share.mockImplementationOnce(() => undefined);
    render(<AttachmentsPanel letter={LETTER} />);
    fireEvent.click(screen.getAllByTitle("Посмотреть файл")[1]);
    const dialog = await screen.findByRole("dialog", { name: "Файл готов" });
    expect(dialog).toHaveTextContent("Архив.zip");
    share.mockImplementationOnce(() => Promise.resolve());
    fireEvent.click(screen.getByRole("button", { name: "Сохранить или поделиться" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Файл готов" })).toBeNull());
    expect(share).toHaveBeenCalledTimes(2);
  });
});
