// The product's line under its name on the welcome, unlock, about and sidebar headers.
export const kTagline = "开发者的本地保险库";
