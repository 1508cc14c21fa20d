// The records the views read from the back end's answers, one file per area.
export type * from "./apiKeys";
export type * from "./files";
export type * from "./items";
export type * from "./quota";
export type * from "./repos";
export type * from "./secrets";
export type * from "./settings";
export type * from "./ssh";
export type * from "./sync";
export type * from "./updater";
export type * from "./vault";
