import { describe, expect, it, vi } from "vitest";
import { Dictation, NO_MICROPHONE, NOT_AVAILABLE, NOTHING_RECOGNISED, type DictationEnvironment, type DictationView, type RecorderLike } from "./dictation.ts";

class FakeRecorder implements RecorderLike {
  state = "inactive";
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  constructor(
    readonly mimeType: string | undefined,
    private readonly recorded: Blob[],
    private readonly unrecordable = false,
  ) {}
  start() {
    if (this.unrecordable) throw new DOMException("The MediaRecorder is unsupported on this platform", "NotSupportedError");
    this.state = "recording";
  }
  stop() {
    this.state = "inactive";
    for (const data of this.recorded) this.ondataavailable?.({ data });
    this.onstop?.();
  }
}

interface Options {
  microphone?: "granted" | "refused" | "absent" | "unrecordable";
  /** The microphone answers once this settles (at once when absent). */
  asking?: Promise<unknown>;
  recorded?: Blob[];
  levels?: (ms: number) => number;
  analysis?: boolean;
  supported?: string[];
  transcript?: string | Error;
}

/** A fake window: a manual clock, timers fired by `advance`, a recorder and a level meter. */
function setUp(options: Options = {}) {
  let now = 0;
  const timers: { every: number; next: number; tick: () => void; live: boolean }[] = [];
  const track = { stop: vi.fn() };
  /** One track per microphone handed out; the first is `track`. */
  const tracks: { stop: () => void }[] = [];
  const meterClosed = vi.fn();
  const recorders: FakeRecorder[] = [];
  const transcribe = vi.fn(async (audio: Blob, name: string) => {
    void audio;
    void name;
    if (options.transcript instanceof Error) throw options.transcript;
    return options.transcript ?? " Что у меня сегодня? ";
  });
  const microphone = options.microphone ?? "granted";
  const environment: DictationEnvironment = {
    getUserMedia:
      microphone === "absent"
        ? undefined
        : async () => {
            const given = tracks.length === 0 ? track : { stop: vi.fn() };
            tracks.push(given);
            await options.asking;
            if (microphone === "refused") throw new DOMException("denied", "NotAllowedError");
            return { getTracks: () => [given] } as unknown as MediaStream;
          },
    createRecorder:
      microphone === "absent"
        ? undefined
        : (_stream, mimeType) => {
            const recorder = new FakeRecorder(mimeType, options.recorded ?? [new Blob(["voice"], { type: "audio/webm" })], microphone === "unrecordable");
            recorders.push(recorder);
            return recorder;
          },
    isTypeSupported: (type) => (options.supported ?? ["audio/webm;codecs=opus", "audio/webm"]).includes(type),
    createMeter: options.analysis === false ? undefined : () => ({ level: () => (options.levels ?? (() => 0))(now), close: meterClosed }),
    transcribe,
    now: () => now,
    every: (ms, tick) => {
      const timer = { every: ms, next: now + ms, tick, live: true };
      timers.push(timer);
      return () => {
        timer.live = false;
      };
    },
  };
  const texts: string[] = [];
  const views: DictationView[] = [];
  const dictation = new Dictation(
    environment,
    (text) => texts.push(text),
    (view) => views.push(view),
  );
  async function advance(ms: number) {
    const end = now + ms;
    for (;;) {
      const due = timers.filter((timer) => timer.live && timer.next <= end).sort((a, b) => a.next - b.next)[0];
      if (!due) break;
      now = due.next;
      due.next += due.every;
      due.tick();
    }
    now = end;
    await vi.waitFor(() => Promise.resolve());
  }
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { dictation, advance, settle, texts, views, transcribe, track, tracks, meterClosed, recorders, now: () => now };
}

describe("dictation", () => {
  it("records, shows the seconds, stops on the second press and sends the trimmed text", async () => {
    const { dictation, advance, settle, texts, transcribe, track, meterClosed } = setUp({ levels: () => 0.05 });
    await dictation.start();
    expect(dictation.current().phase).toBe("recording");
    await advance(2000);
    expect(dictation.current().seconds).toBe(2);
    dictation.press();
    await settle();
    expect(transcribe).toHaveBeenCalledTimes(1);
    const [audio, name] = transcribe.mock.calls[0];
    expect(audio.type).toBe("audio/webm;codecs=opus");
    expect(name).toBe("dictation.webm");
    expect(texts).toEqual(["Что у меня сегодня?"]);
    expect(dictation.current()).toMatchObject({ phase: "idle", error: null });
    expect(track.stop).toHaveBeenCalled();
    expect(meterClosed).toHaveBeenCalled();
  });

  it.each([
    { name: "no speech at all stops after 6 s", levels: () => 0, stopsBetween: [5900, 6200] },
    { name: "speech then a pause stops 1.8 s after the last speech", levels: (ms: number) => (ms < 2000 ? 0.05 : 0.001), stopsBetween: [3700, 4000] },
    { name: "endless speech stops at 120 s", levels: () => 0.05, stopsBetween: [119_000, 120_100] },
  ])("$name", async ({ levels, stopsBetween }) => {
    const { dictation, advance, recorders } = setUp({ levels });
    await dictation.start();
    let stoppedAt = -1;
    for (let t = 0; t < 125_000 && stoppedAt < 0; t += 50) {
      await advance(50);
      if (recorders[0].state !== "recording") stoppedAt = t + 50;
    }
    expect(stoppedAt).toBeGreaterThanOrEqual(stopsBetween[0]);
    expect(stoppedAt).toBeLessThanOrEqual(stopsBetween[1]);
  });

  it("marks the silence 0.7 s after speech but keeps recording", async () => {
    const { dictation, advance } = setUp({ levels: (ms) => (ms < 1000 ? 0.05 : 0) });
    await dictation.start();
    // The last loud sample is at 0.9 s: at 1.5 s the quiet has lasted 0.6 s, at 1.65 s 0.75 s.
    await advance(1500);
    expect(dictation.current()).toMatchObject({ phase: "recording", silence: false });
    await advance(150);
    expect(dictation.current()).toMatchObject({ phase: "recording", silence: true });
  });

  it("without audio analysis only the user stops it", async () => {
    const { dictation, advance } = setUp({ analysis: false });
    await dictation.start();
    await advance(30_000);
    expect(dictation.current().phase).toBe("recording");
  });

  it.each([
    { name: "without a recorder", options: { microphone: "absent" as const }, error: NOT_AVAILABLE },
    { name: "when the microphone is refused", options: { microphone: "refused" as const }, error: NO_MICROPHONE },
    { name: "when the recorder cannot record here", options: { microphone: "unrecordable" as const }, error: NOT_AVAILABLE },
  ])("fails $name", async ({ options, error }) => {
    const { dictation, transcribe, track } = setUp(options);
    await dictation.start();
    expect(dictation.current()).toMatchObject({ phase: "idle", error });
    expect(transcribe).not.toHaveBeenCalled();
    if (options.microphone === "unrecordable") expect(track.stop).toHaveBeenCalled();
  });

  it.each([
    { name: "a blank transcript", transcript: "  ", error: NOTHING_RECOGNISED },
    { name: "a refused transcription", transcript: new Error("Модель распознавания не загружена"), error: "Модель распознавания не загружена" },
  ])("shows $name beside the button and sends nothing", async ({ transcript, error }) => {
    const { dictation, settle, texts } = setUp({ transcript });
    await dictation.start();
    dictation.stop();
    await settle();
    expect(texts).toEqual([]);
    expect(dictation.current()).toMatchObject({ phase: "idle", error });
  });

  it("sends no request for an empty recording and names an mp4 recording", async () => {
    const empty = setUp({ recorded: [new Blob([])] });
    await empty.dictation.start();
    empty.dictation.stop();
    await empty.settle();
    expect(empty.transcribe).not.toHaveBeenCalled();
    expect(empty.dictation.current().phase).toBe("idle");

    const mp4 = setUp({ supported: ["audio/mp4"] });
    await mp4.dictation.start();
    mp4.dictation.stop();
    await mp4.settle();
    expect(mp4.transcribe.mock.calls[0][1]).toBe("dictation.mp4");
  });

  it("passes through working: the button does nothing until the text is back", async () => {
    let release: (text: string) => void = () => {};
    const { dictation, settle, transcribe, views } = setUp();
    transcribe.mockImplementationOnce(() => new Promise((resolve) => (release = resolve)));
    await dictation.start();
    dictation.press();
    expect(dictation.current().phase).toBe("working");
    dictation.press();
    expect(transcribe).toHaveBeenCalledTimes(1);
    release("текст");
    await settle();
    expect(views.map((view) => view.phase).filter((phase, index, all) => phase !== all[index - 1])).toEqual(["idle", "recording", "working", "idle"]);
  });

  it("releases the microphone and sends nothing when the button goes away", async () => {
    const { dictation, settle, transcribe, track, meterClosed } = setUp();
    await dictation.start();
    dictation.dispose();
    await settle();
    expect(track.stop).toHaveBeenCalled();
    expect(meterClosed).toHaveBeenCalled();
    expect(transcribe).not.toHaveBeenCalled();
  });
});

describe("while the microphone is being asked for", () => {
  function slowMicrophone() {
    let grant: (value?: unknown) => void = () => {};
    const asking = new Promise((resolve) => (grant = resolve));
    return { grant, ...setUp({ asking }) };
  }

  it("a second press asks again for nothing and starts no second recording", async () => {
    const { dictation, grant, tracks, recorders, settle } = slowMicrophone();
    dictation.press();
    dictation.press();
    grant();
    await settle();
    expect(tracks).toHaveLength(1);
    expect(recorders).toHaveLength(1);
    expect(dictation.current().phase).toBe("recording");
    dictation.press();
    await settle();
    expect(tracks[0].stop).toHaveBeenCalled();
    expect(dictation.current().phase).toBe("idle");
  });

  it("a button that went away releases the microphone when it arrives", async () => {
    const { dictation, grant, tracks, recorders, settle } = slowMicrophone();
    dictation.press();
    dictation.dispose();
    grant();
    await settle();
    expect(tracks[0].stop).toHaveBeenCalled();
    expect(recorders).toHaveLength(0);
  });
});
