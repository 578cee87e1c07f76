// The waveform inspector's drawing: background and grid, the envelope bars, the transient lines
// and the playhead, on a canvas 720 pixels wide.
export interface WaveformData {
  points: number[];
  transients: number[];
  duration_sec: number;
  peak_db: number;
  rms_db: number;
  detected_mud_hz: number;
  sample_rate: number;
  channels: number;
}

export const CANVAS_WIDTH = 720;
export const BACKGROUND = "#18130f";
export const TRANSIENT_COLOUR = "#69a8f5";
export const PLAYHEAD_COLOUR = "#f2cb58";

// The part of the 2-D context the drawing uses, so tests can record it.
export type DrawingContext = Pick<
  CanvasRenderingContext2D,
  | "fillRect"
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "stroke"
  | "arc"
  | "fill"
  | "createLinearGradient"
  | "fillStyle"
  | "strokeStyle"
  | "lineWidth"
  | "shadowBlur"
  | "shadowColor"
>;

function line(ctx: DrawingContext, x1: number, y1: number, x2: number, y2: number) {
  ctx.beginPath();
  ctx.moveTo(x1, y1);
  ctx.lineTo(x2, y2);
  ctx.stroke();
}

export function drawWaveform(ctx: DrawingContext, height: number, data: WaveformData | null, progress: number, accent: string) {
  const middle = height / 2;
  ctx.shadowBlur = 0;
  ctx.fillStyle = BACKGROUND;
  ctx.fillRect(0, 0, CANVAS_WIDTH, height);
  ctx.strokeStyle = "rgba(255, 255, 255, 0.04)";
  ctx.lineWidth = 1;
  for (let x = 0; x <= CANVAS_WIDTH; x += 30) line(ctx, x, 0, x, height);
  line(ctx, 0, middle, CANVAS_WIDTH, middle);
  if (!data || data.points.length === 0) return;

  const gradient = ctx.createLinearGradient(0, 0, 0, height);
  gradient.addColorStop(0, accent);
  gradient.addColorStop(0.5, "#368265");
  gradient.addColorStop(1, accent);
  ctx.fillStyle = gradient;
  const width = CANVAS_WIDTH / data.points.length;
  data.points.forEach((point, index) => {
    const half = point * (middle - 8);
    ctx.fillRect(index * width, middle - half, Math.max(1, width - 0.5), half * 2);
  });

  for (const position of data.transients) {
    const x = position * CANVAS_WIDTH;
    ctx.strokeStyle = TRANSIENT_COLOUR;
    ctx.lineWidth = 1.5;
    ctx.shadowColor = TRANSIENT_COLOUR;
    ctx.shadowBlur = 6;
    line(ctx, x, 4, x, height - 4);
    ctx.shadowBlur = 0;
    ctx.fillStyle = "#a6d1ff";
    ctx.beginPath();
    ctx.arc(x, 6, 2.5, 0, Math.PI * 2);
    ctx.fill();
  }

  if (progress > 0) {
    const x = progress * CANVAS_WIDTH;
    ctx.strokeStyle = PLAYHEAD_COLOUR;
    ctx.lineWidth = 2;
    ctx.shadowColor = PLAYHEAD_COLOUR;
    ctx.shadowBlur = 8;
    line(ctx, x, 0, x, height);
    ctx.shadowBlur = 0;
  }
}
