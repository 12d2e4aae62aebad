// A build hint for the router's production files. The router makes its
// components and contexts with React's factories (forwardRef, createContext,
// memo), which have no side effects, and then names each for the developer
// tools. Unmarked, the factory calls and the name assignments count as side
// effects, so the bundler keeps every component the router defines (forms,
// scroll restoration, the server-rendering parts) although the interface uses a
// few. Marking the factories pure and dropping the developer-tools names lets
// the unused ones fall away; what the interface uses is left as it is. Should
// the files change shape, nothing matches and the build is as without the hint.
import type { Plugin } from "vite";

export const ROUTER_PRODUCTION_FILE = /[\\/]react-router[\\/]dist[\\/]production[\\/][^\\/]+\.mjs$/;

const FACTORY_CALL = /=(\s*)(React\d*\.(?:forwardRef|createContext|memo)\()/g;
const TOOLS_NAME = /^[ \t]*[A-Za-z_$][\w$]*\.displayName = "[^"\n]*";[ \t]*$/gm;

export function markRouterPure(code: string): string {
  return code.replace(FACTORY_CALL, "=$1/* @__PURE__ */ $2").replace(TOOLS_NAME, "");
}

export function pureRouterParts(): Plugin {
  return {
    name: "mirovela:pure-router-parts",
    apply: "build",
    transform(code, id) {
      return ROUTER_PRODUCTION_FILE.test(id) ? { code: markRouterPure(code), map: null } : undefined;
    },
  };
}
