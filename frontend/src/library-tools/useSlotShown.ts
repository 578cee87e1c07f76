import { useEffect, useState, type RefObject } from "react";

// Whether the frame's view slot holding this element is shown. The frame keeps every view mounted
// and hides the others; a view that would otherwise start work for the user (the enhancer renders
// a staged kit's samples beside them) waits until it is opened. Outside a slot it counts as shown.
export function useSlotShown(ref: RefObject<HTMLElement | null>): boolean {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const slot = ref.current?.closest<HTMLElement>("[data-view-slot]");
    if (!slot) {
      setShown(true);
      return;
    }
    const update = () => setShown(!slot.hidden);
    update();
    const observer = new MutationObserver(update);
    observer.observe(slot, { attributes: true, attributeFilter: ["hidden"] });
    return () => observer.disconnect();
  }, [ref]);
  return shown;
}
