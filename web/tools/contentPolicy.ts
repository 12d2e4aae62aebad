// Build step: the host page's Content-Security-Policy, as the first element of
// every built page's head. Scripts come only from the app itself (no inline
// script, no eval), there are no plugins and no base address. Pictures,
// styles, fonts and media may come from http(s) because the letter frame and
// the signature preview inherit this policy and narrow it themselves: their
// remote content is held back until the user asks. Connections go to the app
// and to any http(s) server, since the server address is chosen on the
// sign-in page while the page runs. The development server keeps no policy
// (its module reloading runs inline script).
import type { Plugin } from "vite";

export const CONTENT_POLICY = [
  "default-src 'self'",
  "script-src 'self'",
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
  "img-src 'self' blob: data: http: https:",
  "media-src 'self' blob: data: http: https:",
  "font-src 'self' data: http: https:",
  "style-src 'self' 'unsafe-inline' http: https:",
  "connect-src 'self' blob: data: http: https:",
  "frame-src 'self' blob:",
  "worker-src 'self'",
].join("; ");

const CHARSET = /<meta charset="UTF-8"\s*\/?>/i;

/** The page with the policy right after its character set, before anything it could govern. */
function withContentPolicy(html: string): string {
  if (!CHARSET.test(html)) throw new Error("a built page lacks <meta charset>");
  return html.replace(CHARSET, (charset) => `${charset}\n    <meta http-equiv="Content-Security-Policy" content="${CONTENT_POLICY}" />`);
}

export function contentPolicy(): Plugin {
  return {
    name: "mirovela-content-policy",
    apply: "build",
    transformIndexHtml: { order: "post", handler: withContentPolicy },
  };
}
