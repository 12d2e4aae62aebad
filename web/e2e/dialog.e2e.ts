import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { DESKTOP, openSession, screenshot, type Session } from "./browser.ts";

const baseUrl = inject("baseUrl");

describe("question dialog in Chromium", () => {
  let session: Session;
  beforeAll(async () => {
    session = await openSession(DESKTOP);
  });
  afterAll(() => session.close());

  it("focuses confirm, cycles Tab both ways, answers by keyboard and backdrop", async () => {
    const page = await session.context.newPage();
    await page.goto(`${baseUrl}/e2e/harness.html`);
    const answers = page.getByTestId("answers");
    const focused = () => page.evaluate(() => document.activeElement?.textContent ?? "");

    await page.getByRole("button", { name: "Спросить" }).click();
    const dialog = page.getByRole("alertdialog", { name: "Удалить встречу?" });
    await dialog.waitFor();
    await screenshot(page, "question-dialog");
    expect(await focused()).toBe("Только этот раз");
    await page.keyboard.press("Tab");
    expect(await focused()).toBe("Отмена");
    await page.keyboard.press("Tab");
    expect(await focused()).toBe("Всю серию");
    await page.keyboard.press("Tab");
    expect(await focused()).toBe("Только этот раз");
    await page.keyboard.press("Shift+Tab");
    expect(await focused()).toBe("Всю серию");
    await page.keyboard.press("Enter");
    await expect.poll(() => answers.textContent()).toBe("alt");
    expect(await dialog.count()).toBe(0);

    await page.getByRole("button", { name: "Спросить" }).click();
    await dialog.waitFor();
    await page.keyboard.press("Escape");
    await expect.poll(() => answers.textContent()).toBe("alt,no");

    await page.getByRole("button", { name: "Спросить" }).click();
    await dialog.getByText("Встреча повторяется каждую неделю.").click();
    expect(await dialog.isVisible()).toBe(true);
    await page.mouse.click(5, 5);
    await expect.poll(() => answers.textContent()).toBe("alt,no,no");

    await page.getByRole("button", { name: "Спросить" }).click();
    await page.keyboard.press("Enter");
    await expect.poll(() => answers.textContent()).toBe("alt,no,no,yes");
    await page.close();
  });
});
