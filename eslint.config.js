import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["**/node_modules/**", "web/dist/**", "web/dist-e2e/**", "artifacts/**", "build/**", "shell/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["web/**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "@typescript-eslint/no-explicit-any": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["web/core/**/*.tsx", "web/pages/**/*.tsx"],
    ignores: ["**/*.test.tsx"],
    rules: {
      // Visible texts go through translate(); bare Cyrillic text in JSX is flagged.
      "no-restricted-syntax": ["warn", { selector: "JSXText[value=/[А-Яа-яЁё]/]", message: "Show interface text through translate()." }],
    },
  },
  {
    files: ["web/public/sw.js"],
    languageOptions: { globals: { ...globals.serviceworker } },
  },
  {
    files: ["demo-backend/**/*.ts", "web/e2e/**/*.ts", "web/tools/**/*.ts", "web/vite.config.ts", "bench/**/*.{ts,js,mjs}"],
    languageOptions: { globals: { ...globals.node } },
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
);
