import { describe, expect, it } from "vitest";
import { markRouterPure, ROUTER_PRODUCTION_FILE } from "./pureRouterParts.ts";

describe("the router's build hint", () => {
  it("marks the factories pure and drops only the developer-tools names", () => {
    const code = [
      "var Form = React10.forwardRef(({ method }, ref) => null);",
      'Form.displayName = "Form";',
      "var DataRouterContext = React.createContext(null);",
      'DataRouterContext.displayName = "DataRouter";',
      "var DataRoutes = React3.memo(DataRoutes2);",
      "function Link() {",
      "  React.useEffect(() => {}, []);",
      '  FetcherForm2.displayName = "fetcher.Form";',
      '  return React10.createElement("a");',
      "}",
      'let label = `name = "x"`;',
    ].join("\n");
    expect(markRouterPure(code).split("\n")).toEqual([
      "var Form = /* @__PURE__ */ React10.forwardRef(({ method }, ref) => null);",
      "",
      "var DataRouterContext = /* @__PURE__ */ React.createContext(null);",
      "",
      "var DataRoutes = /* @__PURE__ */ React3.memo(DataRoutes2);",
      "function Link() {",
      "  React.useEffect(() => {}, []);",
      "",
      '  return React10.createElement("a");',
      "}",
      'let label = `name = "x"`;',
    ]);
  });

  it.each([
    ["/app/node_modules/react-router/dist/production/chunk-OCNYVWSN.mjs", true],
    ["C:\\app\\node_modules\\react-router\\dist\\production\\index.mjs", true],
    ["/app/node_modules/react-router/dist/development/chunk-Z7SQORRT.mjs", false],
    ["/app/web/core/frame/routes.tsx", false],
  ])("applies to %s: %s", (id, applies) => {
    expect(ROUTER_PRODUCTION_FILE.test(id)).toBe(applies);
  });
});
