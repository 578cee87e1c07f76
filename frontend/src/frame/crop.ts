// Choosing the square of a cover image. The engine cuts the chosen square and resizes it to
// 1000 × 1000; this module holds the square's arithmetic and the request service that the
// CropDialog host answers.

export interface CropSquare {
  x: number;
  y: number;
  size: number;
}

export interface CropRequest {
  src: string;
  name?: string;
  width: number;
  height: number;
  resolve: (answer: CropSquare | null) => void;
}

export type CropHost = (request: CropRequest | null) => void;

export const LOAD_TIMEOUT_MS = 15_000;

export function largestSide(width: number, height: number): number {
  return Math.min(width, height);
}

export function minimumSide(width: number, height: number): number {
  return Math.max(1, Math.round(largestSide(width, height) * 0.2));
}

// Images within one pixel of square need no choice: the engine's centred square is as good.
export function needsCrop(width: number, height: number): boolean {
  return width > 0 && height > 0 && Math.abs(width - height) > 1;
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

// Keeps the side; moves the corner inside the image onto whole pixels.
export function placeSquare(width: number, height: number, x: number, y: number, size: number): CropSquare {
  return {
    x: Math.round(clamp(x, 0, width - size)),
    y: Math.round(clamp(y, 0, height - size)),
    size,
  };
}

export function centredSquare(width: number, height: number, size = largestSide(width, height)): CropSquare {
  return { x: Math.round((width - size) / 2), y: Math.round((height - size) / 2), size };
}

export function displayScale(width: number, height: number, windowWidth: number, windowHeight: number): number {
  return Math.min(560 / width, Math.max(160, windowWidth - 96) / width, Math.max(160, windowHeight - 330) / height);
}

export function containsPoint(square: CropSquare, px: number, py: number): boolean {
  return px >= square.x && px <= square.x + square.size && py >= square.y && py <= square.y + square.size;
}

// Pointer down at an image point: a point inside the square keeps it, any other point centres it there.
export function squareForPointerDown(
  width: number,
  height: number,
  square: CropSquare,
  px: number,
  py: number,
): CropSquare {
  if (containsPoint(square, px, py)) return square;
  return placeSquare(width, height, px - square.size / 2, py - square.size / 2, square.size);
}

export function dragSquare(
  width: number,
  height: number,
  start: CropSquare,
  travelX: number,
  travelY: number,
  scale: number,
): CropSquare {
  return placeSquare(width, height, start.x + travelX / scale, start.y + travelY / scale, start.size);
}

export function nudgeStep(width: number, height: number, large: boolean): number {
  return Math.max(1, Math.round(largestSide(width, height) * (large ? 0.1 : 0.01)));
}

export function nudgeSquare(
  width: number,
  height: number,
  square: CropSquare,
  dx: number,
  dy: number,
  large: boolean,
): CropSquare {
  const step = nudgeStep(width, height, large);
  return placeSquare(width, height, square.x + dx * step, square.y + dy * step, square.size);
}

// A new side keeps the square's centre unless the image's edge pushes it back in.
export function resizeSquare(width: number, height: number, square: CropSquare, size: number): CropSquare {
  const side = clamp(Math.round(size), minimumSide(width, height), largestSide(width, height));
  return placeSquare(
    width,
    height,
    square.x + square.size / 2 - side / 2,
    square.y + square.size / 2 - side / 2,
    side,
  );
}

let host: CropHost | null = null;

export function subscribeCropRequests(next: CropHost): () => void {
  host = next;
  return () => {
    if (host === next) host = null;
  };
}

// Resolves to the chosen square, to null when the user cancels, or to undefined when no choice
// was needed or possible; callers then send the image uncropped and the engine centres it.
export function requestCrop(src: string, name?: string): Promise<CropSquare | null | undefined> {
  return new Promise((resolve) => {
    let settled = false;
    const settle = (answer: CropSquare | null | undefined) => {
      if (settled) return;
      settled = true;
      resolve(answer);
    };
    const image = new Image();
    const timer = setTimeout(() => settle(undefined), LOAD_TIMEOUT_MS);
    image.onerror = () => {
      clearTimeout(timer);
      settle(undefined);
    };
    image.onload = () => {
      clearTimeout(timer);
      if (settled) return;
      const width = image.naturalWidth;
      const height = image.naturalHeight;
      const current = host;
      if (!needsCrop(width, height) || current === null) {
        settle(undefined);
        return;
      }
      current({
        src,
        name,
        width,
        height,
        resolve: (answer) => {
          if (settled) return;
          current(null);
          settle(answer);
        },
      });
    };
    image.src = src;
  });
}

// requestCrop for a file the user dropped or picked: the page shows it from a temporary object
// address, given back once the choice is made.
export async function requestFileCrop(file: File): Promise<CropSquare | null | undefined> {
  const address = URL.createObjectURL(file);
  try {
    return await requestCrop(address, file.name);
  } finally {
    URL.revokeObjectURL(address);
  }
}
