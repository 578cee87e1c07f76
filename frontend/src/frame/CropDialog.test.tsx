import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CropDialog } from "./CropDialog";
import type { CropRequest } from "./crop";

afterEach(() => cleanup());

function open(width: number, height: number, name?: string) {
  const resolve = vi.fn();
  const request: CropRequest = { src: "blob:cover", name, width, height, resolve };
  render(<CropDialog request={request} />);
  const area = screen.getByRole("slider", { name: "Crop position" });
  const size = screen.getByRole("slider", { name: /Square size/ }) as HTMLInputElement;
  const position = () => area.getAttribute("aria-valuetext");
  return { resolve, area, size, position };
}

describe("the crop dialog", () => {
  it("opens on the largest centred square with the size slider's range", () => {
    const { size, position } = open(3000, 2000, "sunset.jpg");
    expect(position()).toBe("Square at 500, 0, 2000 pixels");
    expect([size.min, size.max, size.value]).toEqual(["400", "2000", "2000"]);
    expect(screen.getByText(/sunset\.jpg · 3000×2000\. Drag the square/)).toBeTruthy();
    expect(screen.getByText("2000×2000 → 1000×1000")).toBeTruthy();
    expect(screen.getByText("100%")).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Use this crop" }));
  });

  it("nudges with the arrow keys, ten times further with Shift, and stays inside the image", () => {
    const { area, position } = open(3000, 2000);
    fireEvent.keyDown(area, { key: "ArrowRight" });
    expect(position()).toBe("Square at 520, 0, 2000 pixels");
    fireEvent.keyDown(area, { key: "ArrowLeft", shiftKey: true });
    expect(position()).toBe("Square at 320, 0, 2000 pixels");
    fireEvent.keyDown(area, { key: "ArrowLeft", shiftKey: true });
    fireEvent.keyDown(area, { key: "ArrowLeft", shiftKey: true });
    expect(position()).toBe("Square at 0, 0, 2000 pixels");
    fireEvent.keyDown(area, { key: "ArrowDown" });
    expect(position()).toBe("Square at 0, 0, 2000 pixels");
  });

  it("resizes around the centre, re-centres, and answers the square", () => {
    const { resolve, size, position } = open(3000, 2000);
    fireEvent.change(size, { target: { value: "400" } });
    expect(position()).toBe("Square at 1300, 800, 400 pixels");
    expect(screen.getByText("20%")).toBeTruthy();
    fireEvent.keyDown(screen.getByRole("slider", { name: "Crop position" }), { key: "ArrowUp", shiftKey: true });
    expect(position()).toBe("Square at 1300, 600, 400 pixels");
    fireEvent.click(screen.getByRole("button", { name: "Center" }));
    expect(position()).toBe("Square at 1300, 800, 400 pixels");
    fireEvent.click(screen.getByRole("button", { name: "Use this crop" }));
    expect(resolve).toHaveBeenCalledWith({ x: 1300, y: 800, size: 400 });
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["Cancel", () => fireEvent.click(screen.getByRole("button", { name: "Cancel" }))],
    ["a click on the backdrop", () => fireEvent.mouseDown(screen.getByRole("dialog").parentElement!)],
  ])("answers a cancellation on %s", (_case, act) => {
    const { resolve } = open(1000, 998);
    act();
    expect(resolve).toHaveBeenCalledWith(null);
  });
});
