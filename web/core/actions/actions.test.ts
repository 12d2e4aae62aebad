import { describe, expect, it, vi } from "vitest";
import { BusyMark } from "./busy.ts";
import { NewestAnswer } from "./newest.ts";

/** A promise settled from outside. */
function later<T>() {
  let resolve!: (value: T) => void;
  let reject!: (failure: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

describe("a busy mark", () => {
  it("runs one action at a time, whatever its kind, and frees the mark when it settles", async () => {
    const changes: (string | null)[] = [];
    const mark = new BusyMark<string>((holder) => changes.push(holder));
    const first = later<string>();
    const work = vi.fn(() => first.promise);
    const running = mark.run("account", work);
    // Taken before the first await: a second press in the same tick finds it held.
    expect(mark.current).toBe("account");
    await expect(mark.run("account", work)).resolves.toBeUndefined();
    await expect(mark.run("probe", () => "ran")).resolves.toBeUndefined();
    expect(work).toHaveBeenCalledTimes(1);
    first.resolve("saved");
    await expect(running).resolves.toBe("saved");
    expect(mark.current).toBeNull();
    await expect(mark.run("probe", () => "ran")).resolves.toBe("ran");
    expect(changes).toEqual(["account", null, "probe", null]);
  });

  it("frees the mark after a failure, which reaches the caller", async () => {
    const mark = new BusyMark();
    await expect(mark.run(true, () => Promise.reject(new Error("Нет связи")))).rejects.toThrow("Нет связи");
    await expect(
      mark.run(true, () => {
        throw new Error("сразу");
      }),
    ).rejects.toThrow("сразу");
    await expect(mark.run(true, () => 1)).resolves.toBe(1);
  });

  it("holds the mark unseen while an action asks first, shows it once the request goes out, and refuses every press meanwhile", async () => {
    const changes: (string | null)[] = [];
    const mark = new BusyMark<string>((shown) => changes.push(shown));
    const sendAfter = (question: Promise<boolean>, request: Promise<string>) =>
      mark.hold(async (show) => {
        if (!(await question)) return "kept";
        show("send");
        return request;
      });
    const question = later<boolean>();
    const request = later<string>();
    const sending = sendAfter(question.promise, request.promise);
    expect([mark.running, mark.current]).toEqual([true, null]);
    const second = vi.fn(() => "ran");
    await expect(mark.run("draft", second)).resolves.toBeUndefined();
    await expect(mark.hold(second)).resolves.toBeUndefined();
    expect(second).not.toHaveBeenCalled();
    question.resolve(true);
    await expect.poll(() => mark.current).toBe("send");
    request.resolve("sent");
    await expect(sending).resolves.toBe("sent");
    expect([mark.running, mark.current]).toEqual([false, null]);
    // An answered "no" never shows anything and frees the mark as well.
    await expect(sendAfter(Promise.resolve(false), new Promise(() => {}))).resolves.toBe("kept");
    expect(mark.running).toBe(false);
    expect(changes).toEqual(["send", null]);
  });
});

describe("the newest answer", () => {
  it.each([
    ["an older answer arriving last", "resolve"],
    ["an older failure arriving last", "reject"],
  ] as const)("drops %s", async (_case, older) => {
    const answers = new NewestAnswer();
    const first = later<string>();
    const second = later<string>();
    const old = answers.take(() => first.promise);
    const fresh = answers.take(() => second.promise);
    second.resolve("new");
    await expect(fresh).resolves.toEqual({ value: "new" });
    if (older === "resolve") first.resolve("old");
    else first.reject(new Error("old"));
    await expect(old).resolves.toBeNull();
  });

  it("hands on the newest failure, and drops answers asked for before a change was shown", async () => {
    const answers = new NewestAnswer();
    await expect(answers.take(() => Promise.reject(new Error("Нет связи")))).rejects.toThrow("Нет связи");
    const pending = later<string>();
    const before = answers.take(() => pending.promise);
    answers.supersede();
    pending.resolve("before the change");
    await expect(before).resolves.toBeNull();
  });

  it("lets a poll ask only while nothing is on its way", async () => {
    const answers = new NewestAnswer();
    const slow = later<number>();
    const request = vi.fn(() => slow.promise);
    const tick = answers.poll(request);
    await expect(answers.poll(request)).resolves.toBeNull();
    expect(request).toHaveBeenCalledTimes(1);
    expect(answers.waiting).toBe(true);
    slow.resolve(1);
    await expect(tick).resolves.toEqual({ value: 1 });
    expect(answers.waiting).toBe(false);
    await answers.poll(() => Promise.resolve(2));
  });
});
