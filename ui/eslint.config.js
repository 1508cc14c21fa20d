// The interface's lint rules: ESLint's recommended set, typescript-eslint's recommended set and
// the rules of React hooks, over the sources and their tests.
import js from "@eslint/js";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["src/**/*.{ts,tsx}", "tests/**/*.{ts,mjs}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // A member taken out by a rest pattern, or a parameter named _x, is left out on purpose.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { ignoreRestSiblings: true, argsIgnorePattern: "^_", varsIgnorePattern: "^_" },
      ],
    },
  },
  {
    // Views, stores and components call the back end only through commands.ts's typed `call`.
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/api/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              group: ["**/api/bridge"],
              importNames: ["callCommand"],
              message: "Call commands through call() of api/commands.ts.",
            },
          ],
        },
      ],
      "no-restricted-properties": [
        "error",
        { object: "window", property: "__QM__", message: "Call commands through call() of api/commands.ts." },
      ],
      // The engine draws these with the system toolkit's look, outside the interface's design.
      "no-restricted-syntax": [
        "error",
        {
          selector: "JSXOpeningElement[name.name=/^[a-z]/] > JSXAttribute[name.name='title']",
          message: "Show a tooltip with <Tip> from components/Tip.tsx.",
        },
        {
          selector: "JSXOpeningElement[name.name='select']",
          message: "Use <Select> from components/Select.tsx.",
        },
        {
          selector: "JSXOpeningElement[name.name='input'] > JSXAttribute[name.name='type'][value.value=/^(checkbox|radio|range|date|datetime-local|month|week|time|color)$/]",
          message: "Use Checkbox, SegmentedChoice, Slider or DateField from components/.",
        },
        {
          selector: "JSXOpeningElement[name.name=/^(progress|meter)$/]",
          message: "Draw the bar (a .transfer-track with role=\"progressbar\"): the engine's own is a toolkit control.",
        },
      ],
    },
  },
  {
    // The browser tests run under Node and hand functions to the page they drive.
    files: ["tests/**/*.mjs", "*.config.{js,ts}"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    // The build's own steps run under Node.
    files: ["tools/**/*.mjs"],
    languageOptions: { globals: globals.node },
  },
);
