// Answers that arrive as a stream of events ("data: {json}" blocks separated by
// a blank line), read as they come. Built on apiFetch; apart from client.ts
// because only the chat reads streams, and it loads on demand.
import { apiFetch, errorText } from "./client.ts";

async function readEventStream(answer: Response, onEvent: (value: unknown) => void): Promise<void> {
  if (!answer.ok || !answer.body) throw new Error(await errorText(answer));
  const reader = answer.body.getReader();
  const decoder = new TextDecoder("utf-8");
  let buffer = "";
  try {
    for (;;) {
      const { done, value } = await reader.read();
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

export async function apiStream(path: string, value: unknown, onEvent: (event: unknown) => void): Promise<void> {
  const answer = await apiFetch(path, { method: "POST", body: JSON.stringify(value) });
  await readEventStream(answer, onEvent);
}

export async function apiStreamForm(path: string, form: FormData, onEvent: (event: unknown) => void): Promise<void> {
  const answer = await apiFetch(path, { method: "POST", body: form });
  await readEventStream(answer, onEvent);
}
