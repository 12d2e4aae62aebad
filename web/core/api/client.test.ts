import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { apiFetch, apiRequest, ApiError, PHONE_GET_TIME_LIMIT_MS, signInWithKey } from "./client.ts";
import { errorText } from "./errors.ts";
import { apiStream } from "./stream.ts";
import { apiBase, isLoopbackAddress, saveServerAddress, setRelayAddress, storedServerAddress, hasSavedServerAddress } from "./address.ts";
import { pageLoader } from "./pageLoader.ts";

const recover = vi.hoisted(() => vi.fn(async () => false));
vi.mock("../reach/index.ts", () => ({
  recoverReachability: recover,
  ensureReachable: async () => {},
  reconnectOnResume: () => {},
}));

type FetchCall = [input: string, init: RequestInit];
const fetchMock = vi.fn<(input: string, init: RequestInit) => Promise<Response>>();

function json(body: unknown, status = 200, statusText = "OK"): Response {
  return new Response(JSON.stringify(body), { status, statusText, headers: { "Content-Type": "application/json" } });
}

function lastCall(): FetchCall {
  return fetchMock.mock.calls.at(-1) as FetchCall;
}

function enterShell(userAgent?: string) {
  window.__MIROVELA__ = { invoke: async () => null, listen: () => () => {} };
  if (userAgent) vi.spyOn(navigator, "userAgent", "get").mockReturnValue(userAgent);
}

const IPHONE = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)";

beforeEach(() => {
  fetchMock.mockReset();
  recover.mockReset();
  recover.mockResolvedValue(false);
  vi.stubGlobal("fetch", fetchMock);
  vi.spyOn(pageLoader, "load").mockImplementation(() => {});
});

afterEach(() => {
  delete window.__MIROVELA__;
  setRelayAddress(null);
  vi.unstubAllGlobals();
});

describe("address state", () => {
  it.each([
    ["http://localhost:8000", "http://127.0.0.1:8000"],
    ["http://localhost:8000/", "http://127.0.0.1:8000"],
    ["HTTPS://LOCALHOST/", "HTTPS://127.0.0.1"],
    ["http://localhost.example.org:8000", "http://localhost.example.org:8000"],
    ["  http://10.0.0.5:8000//  ", "http://10.0.0.5:8000"],
  ])("saved %j is used as %j", (saved, expected) => {
    saveServerAddress(saved);
    expect(storedServerAddress()).toBe(expected);
  });

  it("removes the saved address when an empty one is saved", () => {
    saveServerAddress("http://10.0.0.5:8000");
    expect(hasSavedServerAddress()).toBe(true);
    saveServerAddress("  / ");
    expect(hasSavedServerAddress()).toBe(false);
  });

  it.each([
    ["desktop shell", () => enterShell("Mozilla/5.0 (X11; Linux x86_64)"), "http://127.0.0.1:8000"],
    ["phone shell", () => enterShell(IPHONE), ""],
    ["browser page", () => {}, ""],
  ])("the default address in a %s", (_name, setUp, expected) => {
    setUp();
    expect(storedServerAddress()).toBe(expected);
  });

  it("prefers the relay address while it is set", () => {
    saveServerAddress("http://10.0.0.5:8000");
    setRelayAddress("http://127.0.0.1:8019///");
    expect(apiBase()).toBe("http://127.0.0.1:8019");
    setRelayAddress(null);
    expect(apiBase()).toBe("http://10.0.0.5:8000");
  });

  it.each([
    ["localhost", true],
    ["http://127.0.0.1:8000", true],
    ["https://[::1]/", true],
    [" LOCALHOST:9 ", true],
    ["http://127.0.0.10", false],
    ["http://localhost.evil", false],
    ["http://192.168.1.10:8000", false],
  ])("isLoopbackAddress(%j) is %s", (text, expected) => {
    expect(isLoopbackAddress(text)).toBe(expected);
  });
});

describe("apiFetch", () => {
  it("sends the key, the language and JSON type to the base address with an upper-cased method", async () => {
    localStorage.setItem("kestrova_token", "secret");
    localStorage.setItem("kestrova_lang", "en");
    saveServerAddress("http://10.0.0.5:8000");
    fetchMock.mockResolvedValue(json({}));
    await apiFetch("/api/tasks", { method: "post", body: "{}", headers: { "X-Extra": "1" } });
    const [url, init] = lastCall();
    const headers = new Headers(init.headers);
    expect(url).toBe("http://10.0.0.5:8000/api/tasks");
    expect(init.method).toBe("POST");
    expect(headers.get("Authorization")).toBe("Bearer secret");
    expect(headers.get("Accept-Language")).toBe("en");
    expect(headers.get("Content-Type")).toBe("application/json");
    expect(headers.get("X-Extra")).toBe("1");
  });

  it("leaves out the key when none is stored and the type for form data", async () => {
    fetchMock.mockResolvedValue(json({}));
    await apiFetch("/api/upload", { method: "POST", body: new FormData() });
    const headers = new Headers(lastCall()[1].headers);
    expect(headers.has("Authorization")).toBe(false);
    expect(headers.has("Content-Type")).toBe(false);
    expect(lastCall()[1].method).toBe("POST");
  });

  it("forgets the key and loads /login on 401, and still returns the answer", async () => {
    localStorage.setItem("kestrova_token", "old");
    saveServerAddress("http://10.0.0.5:8000");
    fetchMock.mockResolvedValue(json({ detail: "нет" }, 401, "Unauthorized"));
    const answer = await apiFetch("/api/tasks");
    expect(answer.status).toBe(401);
    expect(localStorage.getItem("kestrova_token")).toBeNull();
    expect(localStorage.getItem("kestrova_api")).toBe("http://10.0.0.5:8000");
    expect(pageLoader.load).toHaveBeenCalledWith("/login");
  });

  it("keeps the sign-in page and the key on a 401 to the login call", async () => {
    localStorage.setItem("kestrova_token", "kept");
    fetchMock.mockResolvedValue(json({ detail: "Неверный ключ доступа" }, 401, "Unauthorized"));
    expect(await signInWithKey("wrong")).toBe(false);
    expect(localStorage.getItem("kestrova_token")).toBe("kept");
    expect(pageLoader.load).not.toHaveBeenCalled();
    expect(JSON.parse(lastCall()[1].body as string)).toEqual({ token: "wrong" });
  });

  it("stores the key when the login call succeeds", async () => {
    fetchMock.mockResolvedValue(json({ ok: true }));
    expect(await signInWithKey("demo-key")).toBe(true);
    expect(localStorage.getItem("kestrova_token")).toBe("demo-key");
  });

  describe("connection message", () => {
    it.each([
      ["an empty base (the page's origin)", null, null, `Нет связи с сервером ${location.origin}. Похоже, сервер не отвечает.`],
      [
        "the relay, naming the saved address",
        "http://192.168.1.10:8000",
        "http://127.0.0.1:8019",
        "Нет связи с сервером http://192.168.1.10:8000. Частная сеть не восстановилась. Проверьте интернет и повторите через несколько секунд.",
      ],
      [
        "another loopback address",
        "http://localhost:8000",
        null,
        "Нет связи с сервером http://127.0.0.1:8000. Секретарь работает на этом же компьютере — похоже, он сейчас не запущен.",
      ],
      [
        "any other address",
        "http://192.168.1.10:8000",
        null,
        "Нет связи с сервером http://192.168.1.10:8000. Проверьте адрес на экране входа и что компьютер с Mirovela включён и в той же сети.",
      ],
    ])("for %s", async (_name, saved, relay, message) => {
      enterShell("Mozilla/5.0 (Macintosh)");
      if (saved) saveServerAddress(saved);
      setRelayAddress(relay);
      if (!saved) localStorage.setItem("kestrova_api", "");
      fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
      // An empty saved value means "no value": the desktop default applies unless the test wants an empty base.
      if (!saved && !relay) {
        delete window.__MIROVELA__;
        vi.spyOn(window, "location", "get").mockReturnValue({ ...window.location, protocol: "http:", origin: location.origin });
      }
      await expect(apiFetch("/api/tasks")).rejects.toThrow(message);
    });

    it("is translated in English mode", async () => {
      localStorage.setItem("kestrova_lang", "en");
      enterShell("Mozilla/5.0 (Macintosh)");
      fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
      await expect(apiFetch("/api/tasks")).rejects.toThrow(
        "No connection to http://127.0.0.1:8000. The secretary runs on this very computer — it looks like it is not running right now.",
      );
    });
  });

  it("falls back to the page's own origin in a browser and forgets the saved address", async () => {
    saveServerAddress("http://192.168.1.99:8000");
    fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch")).mockResolvedValueOnce(json([1]));
    const answer = await apiFetch("/api/tasks");
    expect(await answer.json()).toEqual([1]);
    expect(fetchMock.mock.calls.map((call) => call[0])).toEqual(["http://192.168.1.99:8000/api/tasks", "/api/tasks"]);
    expect(hasSavedServerAddress()).toBe(false);
  });

  it("does not try the page's origin inside the desktop shell", async () => {
    enterShell("Mozilla/5.0 (X11; Linux x86_64)");
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(apiFetch("/api/tasks")).rejects.toThrow("Нет связи с сервером http://127.0.0.1:8000.");
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  describe("on a phone inside the shell", () => {
    beforeEach(() => enterShell(IPHONE));

    it("limits a plain GET to 20 seconds", async () => {
      expect(PHONE_GET_TIME_LIMIT_MS).toBe(20_000);
      fetchMock.mockResolvedValue(json({}));
      await apiFetch("/api/tasks");
      expect(lastCall()[1].signal).toBeInstanceOf(AbortSignal);
    });

    it.each(["/api/emails/1/attachments/2", "/api/emails/1/attachment", "/api/emails/1/attachments?x=1"])("never limits the file transfer %s", async (path) => {
      fetchMock.mockResolvedValue(json({}));
      await apiFetch(path);
      expect(lastCall()[1].signal).toBeUndefined();
    });

    it("uses the caller's own signal instead of the limit", async () => {
      const controller = new AbortController();
      fetchMock.mockResolvedValue(json({}));
      await apiFetch("/api/tasks", { signal: controller.signal });
      expect(lastCall()[1].signal).toBe(controller.signal);
    });

    it("does not limit other methods", async () => {
      fetchMock.mockResolvedValue(json({}));
      await apiFetch("/api/tasks", { method: "POST", body: "{}" });
      expect(lastCall()[1].signal).toBeUndefined();
    });

    it("retries a failed GET once after the network recovers", async () => {
      recover.mockImplementation(async () => {
        setRelayAddress("http://127.0.0.1:8019");
        return true;
      });
      fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch")).mockResolvedValueOnce(json({ ok: 1 }));
      const answer = await apiFetch("/api/tasks");
      expect(await answer.json()).toEqual({ ok: 1 });
      expect(fetchMock.mock.calls.map((call) => call[0])).toEqual(["/api/tasks", "http://127.0.0.1:8019/api/tasks"]);
    });

    it("starts the recovery without waiting for other methods and reports the connection", async () => {
      fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
      await expect(apiFetch("/api/tasks", { method: "DELETE" })).rejects.toThrow("Нет связи с сервером");
      // The recovery module loads on demand; the request does not wait for it.
      await vi.waitFor(() => expect(recover).toHaveBeenCalledTimes(1));
      expect(fetchMock).toHaveBeenCalledTimes(1);
    });

    it("starts the recovery when a GET runs out of its 20 seconds", async () => {
      vi.useFakeTimers();
      try {
        // The time limit's signal, on the test's clock.
        vi.spyOn(AbortSignal, "timeout").mockImplementation((ms) => {
          const controller = new AbortController();
          setTimeout(() => controller.abort(new DOMException("The operation timed out.", "TimeoutError")), ms);
          return controller.signal;
        });
        fetchMock.mockImplementation(
          (_url, init) => new Promise((_resolve, reject) => init.signal?.addEventListener("abort", () => reject(init.signal?.reason))),
        );
        const pending = apiFetch("/api/tasks").catch((failure: Error) => failure.name);
        await vi.advanceTimersByTimeAsync(PHONE_GET_TIME_LIMIT_MS - 1);
        expect(recover).not.toHaveBeenCalled();
        await vi.advanceTimersByTimeAsync(1);
        expect(await pending).toBe("TimeoutError");
        expect(recover).toHaveBeenCalledTimes(1);
      } finally {
        vi.useRealTimers();
      }
    });

    it("raises the abort of the caller's signal unchanged", async () => {
      const controller = new AbortController();
      controller.abort();
      fetchMock.mockRejectedValue(new DOMException("aborted", "AbortError"));
      await expect(apiFetch("/api/tasks", { signal: controller.signal })).rejects.toMatchObject({ name: "AbortError" });
      expect(recover).not.toHaveBeenCalled();
    });
  });
});

describe("errorText", () => {
  it.each([
    ["a string detail", json({ detail: "Письмо не найдено" }, 404, "Not Found"), "Письмо не найдено"],
    [
      "a list detail as JSON text",
      json({ detail: [{ loc: ["body", "title"], msg: "field required" }] }, 422, "Unprocessable Entity"),
      '[{"loc":["body","title"],"msg":"field required"}]',
    ],
    ["an HTML body", new Response("<html>Bad gateway</html>", { status: 502, statusText: "Bad Gateway" }), "502 Bad Gateway"],
    ["an empty detail", json({ detail: "" }, 500, "Internal Server Error"), "500 Internal Server Error"],
    ["no detail", json({ error: "x" }, 403, "Forbidden"), "403 Forbidden"],
  ])("uses %s", async (_name, answer, expected) => {
    expect(await errorText(answer)).toBe(expected);
  });
});

describe("apiRequest", () => {
  it("returns the parsed body", async () => {
    fetchMock.mockResolvedValue(json([{ id: "a" }]));
    expect(await apiRequest("/api/tasks")).toEqual([{ id: "a" }]);
  });

  it("returns nothing for 204, also to a GET", async () => {
    fetchMock.mockResolvedValue(new Response(null, { status: 204 }));
    expect(await apiRequest("/api/tasks")).toBeUndefined();
    expect(await apiRequest("/api/tasks/1", { method: "DELETE" })).toBeUndefined();
  });

  it("raises ApiError with the detail and the status", async () => {
    fetchMock.mockResolvedValue(json({ detail: "Нет такой задачи" }, 404, "Not Found"));
    const failure = await apiRequest("/api/tasks/1").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ message: "Нет такой задачи", status: 404 });
  });

  it("raises the connection message when nothing answers and nothing can be queued yet", async () => {
    saveServerAddress("http://192.168.1.10:8000");
    enterShell("Mozilla/5.0 (Macintosh)");
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(apiRequest("/api/tasks/1/status", { method: "POST", body: '{"status":"done"}' })).rejects.toThrow(
      "Нет связи с сервером http://192.168.1.10:8000.",
    );
  });
});

describe("event streams", () => {
  function streamOf(pieces: string[], status = 200): Response {
    const encoder = new TextEncoder();
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        for (const piece of pieces) controller.enqueue(encoder.encode(piece));
        controller.close();
      },
    });
    return new Response(body, { status });
  }

  it("hands each data line to the callback in order, across split pieces", async () => {
    fetchMock.mockResolvedValue(streamOf(['data: {"a":1}\n\nevent: x\ndata: {"b"', ':2}\ndata: "Прив', 'ет"\n\n', 'data: {"late":true}']));
    const events: unknown[] = [];
    await apiStream("/api/chat/stream", { q: "?" }, (event) => events.push(event));
    expect(events).toEqual([{ a: 1 }, { b: 2 }, "Привет"]);
    const [, init] = lastCall();
    expect(init.method).toBe("POST");
    expect(init.body).toBe('{"q":"?"}');
  });

  it("fails the whole call on a data line that is not JSON", async () => {
    fetchMock.mockResolvedValue(streamOf(['data: {"a":1}\n\n', "data: {oops\n\n", 'data: {"c":3}\n\n']));
    const events: unknown[] = [];
    await expect(apiStream("/api/chat/stream", {}, (event) => events.push(event))).rejects.toThrow(SyntaxError);
    expect(events).toEqual([{ a: 1 }]);
  });

  it("fails with the error text on an error status", async () => {
    fetchMock.mockResolvedValue(json({ detail: "Модель не загружена" }, 503, "Service Unavailable"));
    await expect(apiStream("/api/chat/stream", {}, () => {})).rejects.toThrow("Модель не загружена");
  });
});
