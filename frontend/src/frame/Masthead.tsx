import { BRAND, IMAGES } from "./brand";

export interface MastheadProps {
  connected: boolean;
  apiBaseUrl: string;
  onHome: () => void;
  onSettings: () => void;
  onVisibilityChange: (visible: boolean) => void;
}

// The masthead's marks. The hub, the updater panel and the hide-after-start behaviour join it later;
// until then it stays visible and never calls `onVisibilityChange`.
export function Masthead({ connected, onHome }: MastheadProps) {
  return (
    <header className="studio-masthead">
      <div className="manufacturer-anchor">
        <img src={IMAGES.emblem} alt="" />
        <div>
          <strong>{BRAND.manufacturer.toUpperCase()}</strong>
          <span>PRODUCTION TOOLS</span>
        </div>
      </div>
      <button type="button" className="product-anchor" onClick={onHome}>
        <img className="product-app-icon" src={IMAGES.appIcon} alt="" />
        <span>
          <strong>{BRAND.product}</strong>
          <span>{BRAND.tagline}</span>
        </span>
      </button>
      <div className="masthead-utilities">
        <span className="module-hub">
          <span className={connected ? "module-dot connected" : "module-dot"} /> STUDIO HUB
        </span>
      </div>
    </header>
  );
}
