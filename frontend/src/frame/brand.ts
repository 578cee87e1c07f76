// The product's constants as the page shows them; the engine's branding record carries the same.
import appIcon from "./assets/app-icon.png";
import emblem from "./assets/corvane-emblem.png";
import logoFull from "./assets/corvane-logo-full.webp";

export const BRAND = {
  manufacturer: "Corvane",
  product: "Tessaloom",
  tagline: "YOUR DRUMS. YOUR DIRECTION.",
  version: "3.10.0",
  updates_url: null,
  palette: { yellow: "#f2cb58", blue: "#69a8f5", green: "#76c7a2", red: "#ed7b79", copper: "#e6a176" },
} as const;

// The maker's website is a product setting: whoever publishes releases sets the real address.
export const MAKER_WEBSITE = "https://corvane.example/";

export const IMAGES = { appIcon, emblem, logoFull } as const;
