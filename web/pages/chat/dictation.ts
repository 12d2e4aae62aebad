// Voice dictation as a small state machine (idle → recording → working → idle)
// over an injectable environment, so it runs with a fake recorder in tests and
// with MediaRecorder, getUserMedia and the Web Audio analyser in the page.
import { BusyMark } from "../../core/actions/busy.ts";
import { apiFetch } from "../../core/api/client.ts";

export type DictationPhase = "idle" | "recording" | "working";

export interface DictationView {
  phase: DictationPhase;
  seconds: number;
  silence: boolean;
  /** A Russian message, or the service's own text. */
  error: string | null;
}

export interface RecorderLike {
  readonly state: string;
  start(timesliceMs?: number): void;
  stop(): void;
  ondataavailable: ((event: { data: Blob }) => void) | null;
  onstop: (() => void) | null;
}

export interface LevelMeter {
  /** Root mean square of the latest frame of samples. */
  level(): number;
  close(): void;
}

export interface DictationEnvironment {
  /** Absent when the window cannot record. */
  getUserMedia?: () => Promise<MediaStream>;
  createRecorder?: (stream: MediaStream, mimeType: string | undefined) => RecorderLike;
  isTypeSupported: (type: string) => boolean;
  /** Absent when the window offers no audio analysis. */
  createMeter?: (stream: MediaStream) => LevelMeter;
  transcribe: (audio: Blob, fileName: string) => Promise<string>;
  now: () => number;
  every: (ms: number, tick: () => void) => () => void;
}

const MIME_CHOICES = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4"] as const;
const SPEECH_LEVEL = 0.012;
const SAMPLE_MS = 150;
const SILENCE_MARK_MS = 600;
const SILENCE_AFTER_SPEECH_MS = 1800;
const SILENCE_WITHOUT_SPEECH_MS = 6000;
const MAX_RECORDING_MS = 120_000;

export const NOT_AVAILABLE = "Запись звука в этом окне недоступна";
export const NO_MICROPHONE = "Не дали доступ к микрофону";
export const NOTHING_RECOGNISED = "Речь не распозналась — попробуйте ещё раз";
const TRANSCRIBE_FAILED = "Не удалось распознать";

function chooseMimeType(isTypeSupported: (type: string) => boolean): string | undefined {
  return MIME_CHOICES.find((type) => {
    try {
      return isTypeSupported(type);
    } catch {
      return false;
    }
  });
}

function dictationFileName(type: string): string {
  return `dictation.${type.includes("mp4") ? "mp4" : "webm"}`;
}

function stopTracks(stream: MediaStream | null): void {
  for (const track of stream?.getTracks() ?? []) track.stop();
}

export class Dictation {
  private view: DictationView = { phase: "idle", seconds: 0, silence: false, error: null };
  private stream: MediaStream | null = null;
  private recorder: RecorderLike | null = null;
  private meter: LevelMeter | null = null;
  private timers: (() => void)[] = [];
  private chunks: Blob[] = [];
  private mimeType: string | undefined;
  private disposed = false;
  /** Held from the press until the recording runs (or failed to): the microphone is asked for once. */
  private readonly opening = new BusyMark();

  constructor(
    private readonly environment: DictationEnvironment,
    private readonly onText: (text: string) => void,
    private readonly onChange: (view: DictationView) => void,
  ) {}

  current(): DictationView {
    return this.view;
  }

  private update(changes: Partial<DictationView>): void {
    if (this.disposed) return;
    this.view = { ...this.view, ...changes };
    this.onChange(this.view);
  }

  /** The button: starts when idle, stops when recording, nothing while working. */
  press(): void {
    if (this.view.phase === "idle") void this.start();
    else if (this.view.phase === "recording") this.stop();
  }

  async start(): Promise<void> {
    if (this.view.phase !== "idle") return;
    await this.opening.run(true, () => this.open());
  }

  private async open(): Promise<void> {
    this.update({ error: null });
    const { getUserMedia, createRecorder } = this.environment;
    if (!getUserMedia || !createRecorder) {
      this.update({ error: NOT_AVAILABLE });
      return;
    }
    let stream: MediaStream;
    let recorder: RecorderLike;
    try {
      stream = await getUserMedia();
    } catch {
      this.update({ phase: "idle", error: NO_MICROPHONE });
      return;
    }
    if (this.disposed) {
      stopTracks(stream);
      return;
    }
    this.mimeType = chooseMimeType(this.environment.isTypeSupported);
    try {
      recorder = createRecorder(stream, this.mimeType);
    } catch {
      stopTracks(stream);
      this.update({ phase: "idle", error: NOT_AVAILABLE });
      return;
    }
    this.stream = stream;
    this.recorder = recorder;
    this.chunks = [];
    recorder.ondataavailable = (event) => {
      if (event.data && event.data.size > 0) this.chunks.push(event.data);
    };
    recorder.onstop = () => void this.finish();
    try {
      recorder.start();
    } catch {
      // The engine has a recorder but cannot record here (no encoder for any format).
      this.recorder = null;
      this.release();
      this.update({ phase: "idle", error: NOT_AVAILABLE });
      return;
    }
    const startedAt = this.environment.now();
    this.update({ phase: "recording", seconds: 0, silence: false });

    this.timers.push(
      this.environment.every(1000, () => {
        const elapsed = this.environment.now() - startedAt;
        this.update({ seconds: Math.floor(elapsed / 1000) });
        if (elapsed >= MAX_RECORDING_MS) this.stop();
      }),
    );
    if (this.environment.createMeter) {
      try {
        this.meter = this.environment.createMeter(stream);
      } catch {
        this.meter = null;
      }
    }
    if (this.meter) {
      const meter = this.meter;
      let heard = false;
      let lastSpeech = startedAt;
      this.timers.push(
        this.environment.every(SAMPLE_MS, () => {
          const now = this.environment.now();
          if (meter.level() > SPEECH_LEVEL) {
            heard = true;
            lastSpeech = now;
            if (this.view.silence) this.update({ silence: false });
            return;
          }
          const quiet = now - lastSpeech;
          const silence = heard && quiet > SILENCE_MARK_MS;
          if (silence !== this.view.silence) this.update({ silence });
          if (quiet > (heard ? SILENCE_AFTER_SPEECH_MS : SILENCE_WITHOUT_SPEECH_MS)) this.stop();
        }),
      );
    }
  }

  stop(): void {
    if (!this.recorder || this.recorder.state !== "recording") return;
    this.update({ phase: "working", silence: false });
    this.recorder.stop();
  }

  private release(): void {
    for (const cancel of this.timers) cancel();
    this.timers = [];
    this.meter?.close();
    this.meter = null;
    stopTracks(this.stream);
    this.stream = null;
  }

  private async finish(): Promise<void> {
    this.release();
    this.recorder = null;
    if (this.disposed) return;
    const audio = new Blob(this.chunks, { type: this.mimeType ?? "audio/webm" });
    this.chunks = [];
    if (audio.size === 0) {
      this.update({ phase: "idle" });
      return;
    }
    try {
      const text = (await this.environment.transcribe(audio, dictationFileName(audio.type))).trim();
      if (this.disposed) return;
      if (!text) throw new Error(NOTHING_RECOGNISED);
      this.onText(text);
      this.update({ phase: "idle" });
    } catch (failure) {
      this.update({ phase: "idle", error: failure instanceof Error && failure.message ? failure.message : TRANSCRIBE_FAILED });
    }
  }

  /** The button went away: the microphone and the analysis are released, nothing is sent. */
  dispose(): void {
    this.disposed = true;
    if (this.recorder && this.recorder.state === "recording") {
      this.recorder.onstop = null;
      try {
        this.recorder.stop();
      } catch {
        // already stopped
      }
    }
    this.recorder = null;
    this.release();
  }
}

/** Sends a recording for transcription: the text, or the service's `detail`, or "Не удалось распознать". */
async function transcribeRecording(audio: Blob, fileName: string): Promise<string> {
  const form = new FormData();
  form.append("audio", audio, fileName);
  const answer = await apiFetch("/api/voice/transcribe", { method: "POST", body: form });
  let body: unknown;
  try {
    body = await answer.json();
  } catch {
    body = null;
  }
  const fields = typeof body === "object" && body !== null ? (body as { text?: unknown; detail?: unknown }) : {};
  if (!answer.ok) throw new Error(typeof fields.detail === "string" && fields.detail ? fields.detail : TRANSCRIBE_FAILED);
  return typeof fields.text === "string" ? fields.text : "";
}

/** The page's own recorder, microphone and analyser. */
export function browserEnvironment(): DictationEnvironment {
  const devices = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
  const Recorder = typeof MediaRecorder !== "undefined" ? MediaRecorder : undefined;
  const AudioContextClass =
    typeof window !== "undefined" ? (window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext) : undefined;
  return {
    getUserMedia: devices?.getUserMedia && Recorder ? () => devices.getUserMedia({ audio: true }) : undefined,
    createRecorder: Recorder ? (stream, mimeType) => new Recorder(stream, mimeType ? { mimeType } : undefined) as unknown as RecorderLike : undefined,
    isTypeSupported: (type) => Boolean(Recorder?.isTypeSupported?.(type)),
    createMeter: AudioContextClass
      ? (stream) => {
          const context = new AudioContextClass();
          const source = context.createMediaStreamSource(stream);
          const analyser = context.createAnalyser();
          analyser.fftSize = 1024;
          source.connect(analyser);
          const frame = new Float32Array(analyser.fftSize);
          return {
            level() {
              analyser.getFloatTimeDomainData(frame);
              let sum = 0;
              for (const sample of frame) sum += sample * sample;
              return Math.sqrt(sum / frame.length);
            },
            close() {
              source.disconnect();
              void context.close().catch(() => {});
            },
          };
        }
      : undefined,
    transcribe: transcribeRecording,
    now: () => Date.now(),
    every: (ms, tick) => {
      const timer = window.setInterval(tick, ms);
      return () => window.clearInterval(timer);
    },
  };
}
