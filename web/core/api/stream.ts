// Answers that arrive as a stream of events ("data: {json}" blocks separated by
// a blank line), read as they come. Built on apiFetch; apart from client.ts
// because only the chat reads streams, and it loads on demand.
import { apiBase } from "./address.ts";
import { apiFetch, connectionMessage } from "./client.ts";
import { errorText } from "./errors.ts";

export interface StreamOptions {
  /** Aborting it ends the request and the reading (the caller has gone away). */
  signal?: AbortSignal;
}

/**
 * A connection that breaks while the answer is being read reads as the
 * connection message, like one that never answered, never as the engine's
 * own words ("network error", "Failed to fetch"). An abort stays an abort.
 */
function asConnectionFailure(failure: unknown, signal: AbortSignal | undefined): unknown {
  if (signal?.aborted) return signal.reason;
  if (failure instanceof DOMException && failure.name === "AbortError") return failure;
  return new Error(connectionMessage(apiBase()), { cause: failure });
}

async function readEventStream(answer: Response, onEvent: (value: unknown) => void, signal: AbortSignal | undefined): Promise<void> {
  if (!answer.ok || !answer.body) throw new Error(await errorText(answer));
  const reader = answer.body.getReader();
  const decoder = new TextDecoder("utf-8");
  let buffer = "";
  const read = async () => {
    try {
      return await reader.read();
    } catch (failure) {
      throw asConnectionFailure(failure, signal);
    }
  };
  try {
    for (;;) {
      const { done, value } = await read();
      if (done) break;
      buffer += decoder.decode(value, { stream: true });
      let end = buffer.indexOf("\n\n");
      while (end !== -1) {
        const event = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        for (const line of event.split("\n")) {
          if (line.startsWith("data: ")) onEvent(JSON.parse(line.slice("data: ".length)));
        }
        end = buffer.indexOf("\n\n");
      }
    }
  } catch (failure) {
    await reader.cancel().catch(() => {});
    throw failure;
  }
  // Text left without the closing blank line is dropped.
}

export async function apiStream(path: string, value: unknown, onEvent: (event: unknown) => void, options: StreamOptions = {}): Promise<void> {
  const answer = await apiFetch(path, { method: "POST", body: JSON.stringify(value), signal: options.signal });
  await readEventStream(answer, onEvent, options.signal);
}

export async function apiStreamForm(path: string, form: FormData, onEvent: (event: unknown) => void, options: StreamOptions = {}): Promise<void> {
  const answer = await apiFetch(path, { method: "POST", body: form, signal: options.signal });
  await readEventStream(answer, onEvent, options.signal);
}
