import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { Crop, Move } from "lucide-react";
import {
  centredSquare,
  displayScale,
  dragSquare,
  largestSide,
  minimumSide,
  nudgeSquare,
  resizeSquare,
  squareForPointerDown,
  subscribeCropRequests,
  type CropRequest,
  type CropSquare,
} from "./crop";

const PREVIEW_SIDE = 96;

const ARROWS: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

function useWindowSize(): [number, number] {
  const [size, setSize] = useState<[number, number]>(() => [window.innerWidth, window.innerHeight]);
  useEffect(() => {
    const onResize = () => setSize([window.innerWidth, window.innerHeight]);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return size;
}

export function CropDialog({ request }: { request: CropRequest }) {
  const { width: w, height: h } = request;
  const [square, setSquare] = useState<CropSquare>(() => centredSquare(w, h));
  const [windowWidth, windowHeight] = useWindowSize();
  const scale = displayScale(w, h, windowWidth, windowHeight);
  const areaRef = useRef<HTMLDivElement>(null);
  const useButtonRef = useRef<HTMLButtonElement>(null);
  const drag = useRef<{ start: CropSquare; x: number; y: number } | null>(null);
  const largest = largestSide(w, h);
  const headingId = "crop-dialog-heading";

  useEffect(() => {
    useButtonRef.current?.focus();
  }, []);

  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        request.resolve(null);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [request]);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    const area = areaRef.current;
    if (!area) return;
    const rect = area.getBoundingClientRect();
    const next = squareForPointerDown(w, h, square, (event.clientX - rect.left) / scale, (event.clientY - rect.top) / scale);
    setSquare(next);
    drag.current = { start: next, x: event.clientX, y: event.clientY };
    area.setPointerCapture?.(event.pointerId);
    area.focus();
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const from = drag.current;
    if (!from) return;
    setSquare(dragSquare(w, h, from.start, event.clientX - from.x, event.clientY - from.y, scale));
  };

  const endDrag = (event: PointerEvent<HTMLDivElement>) => {
    drag.current = null;
    if (areaRef.current?.hasPointerCapture?.(event.pointerId)) areaRef.current.releasePointerCapture(event.pointerId);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const arrow = ARROWS[event.key];
    if (!arrow) return;
    event.preventDefault();
    setSquare((current) => nudgeSquare(w, h, current, arrow[0], arrow[1], event.shiftKey));
  };

  const previewFactor = PREVIEW_SIDE / square.size;

  return (
    <div
      className="fixed inset-0 z-[250] flex items-center justify-center overflow-auto bg-black/75 p-4 backdrop-blur-sm"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) request.resolve(null);
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={headingId}
        className="max-w-full rounded-2xl border border-[#39434a] bg-[#20262a] p-6 text-[#f4f0e7] shadow-[0_24px_64px_rgba(0,0,0,0.6)]"
      >
        <h2 id={headingId} className="m-0 flex items-center gap-2 text-base font-bold">
          <Crop className="h-5 w-5 text-[#f2cb58]" aria-hidden="true" /> Choose the square for your cover
        </h2>
        <p className="m-0 mt-1.5 mb-4 text-[11px] leading-relaxed text-[#aab4b8]">
          {request.name ? `${request.name} · ` : ""}
          {`${w}×${h}. Drag the square or click where it should go. Arrow keys nudge it (Shift for bigger steps).`}
        </p>
        <div className="flex flex-wrap items-start gap-5">
          <div
            ref={areaRef}
            role="slider"
            tabIndex={0}
            aria-label="Crop position"
            aria-valuetext={`Square at ${square.x}, ${square.y}, ${square.size} pixels`}
            aria-valuenow={square.x}
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={endDrag}
            onPointerCancel={endDrag}
            onKeyDown={onKeyDown}
            className="relative flex-none cursor-crosshair touch-none overflow-hidden rounded-md select-none"
            style={{ width: Math.round(w * scale), height: Math.round(h * scale) }}
          >
            <img src={request.src} alt="" draggable={false} className="block h-full w-full" />
            <div
              className="pointer-events-none absolute border-2 border-white"
              style={{
                left: square.x * scale,
                top: square.y * scale,
                width: square.size * scale,
                height: square.size * scale,
                boxShadow: "0 0 0 9999px rgba(0,0,0,0.6)",
              }}
            >
              <div className="absolute inset-y-0 left-1/3 w-px bg-white/40" />
              <div className="absolute inset-y-0 left-2/3 w-px bg-white/40" />
              <div className="absolute inset-x-0 top-1/3 h-px bg-white/40" />
              <div className="absolute inset-x-0 top-2/3 h-px bg-white/40" />
              <Move className="absolute top-1/2 left-1/2 h-5 w-5 -translate-x-1/2 -translate-y-1/2 text-white" aria-hidden="true" />
            </div>
          </div>
          <div className="flex flex-col gap-2">
            <span className="text-[9px] font-bold tracking-[1.6px] text-[#879aa5] uppercase">Cover preview</span>
            <div className="relative overflow-hidden rounded-md border border-[#39434a]" style={{ width: PREVIEW_SIDE, height: PREVIEW_SIDE }}>
              <img
                src={request.src}
                alt=""
                draggable={false}
                className="absolute max-w-none"
                style={{
                  width: w * previewFactor,
                  height: h * previewFactor,
                  left: -square.x * previewFactor,
                  top: -square.y * previewFactor,
                }}
              />
            </div>
            <span className="text-[10px] text-[#aab4b8]">{`${square.size}×${square.size} → 1000×1000`}</span>
          </div>
        </div>
        <label className="mt-5 flex items-center gap-3 text-[11px] text-[#aab4b8]">
          <span className="flex-none">Square size</span>
          <input
            type="range"
            min={minimumSide(w, h)}
            max={largest}
            step={1}
            value={square.size}
            onChange={(event) => setSquare((current) => resizeSquare(w, h, current, Number(event.target.value)))}
            className="min-w-0 flex-1 accent-[#f2cb58]"
          />
          <span className="w-10 flex-none text-right tabular-nums">{`${Math.round((square.size / largest) * 100)}%`}</span>
        </label>
        <div className="mt-5 flex items-center gap-3">
          <button
            type="button"
            onClick={() => setSquare((current) => centredSquare(w, h, current.size))}
            className="rounded-lg border border-[#39434a] bg-transparent px-3.5 py-2 text-[12px] text-[#d9d5cc] hover:bg-white/5"
          >
            Center
          </button>
          <span className="flex-1" />
          <button
            type="button"
            onClick={() => request.resolve(null)}
            className="rounded-lg border border-[#39434a] bg-transparent px-3.5 py-2 text-[12px] text-[#d9d5cc] hover:bg-white/5"
          >
            Cancel
          </button>
          <button
            ref={useButtonRef}
            type="button"
            onClick={() => request.resolve(square)}
            className="rounded-lg border-0 bg-[#f2cb58] px-4 py-2 text-[12px] font-bold text-[#262516] hover:bg-[#f9d975]"
          >
            Use this crop
          </button>
        </div>
      </div>
    </div>
  );
}

export function CropDialogHost() {
  const [shown, setShown] = useState<{ request: CropRequest; serial: number } | null>(null);
  const serial = useRef(0);
  useEffect(
    () =>
      subscribeCropRequests((request) => {
        setShown(request ? { request, serial: ++serial.current } : null);
      }),
    [],
  );
  if (!shown) return null;
  return <CropDialog key={shown.serial} request={shown.request} />;
}
