import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { NoticeHost } from "./NoticeHost";
import { confirmTransfer, notify, requestConfirmation, resetNoticesForTests } from "./notices";

beforeEach(() => resetNoticesForTests());
afterEach(() => cleanup());

describe("the notice host", () => {
  it("draws errors as alerts and the rest as status, each dismissable", () => {
    render(<NoticeHost />);
    act(() => {
      notify("error", "Building the kit failed", "No sounds");
      notify("success", "Kit saved");
    });
    expect(screen.getByRole("alert").textContent).toContain("No sounds");
    expect(screen.getByRole("status").textContent).toContain("Kit saved");
    fireEvent.click(screen.getAllByRole("button", { name: "Dismiss" })[0]);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("cannot confirm an external transfer before the box is ticked", async () => {
    render(<NoticeHost />);
    let answer!: Promise<boolean>;
    act(() => {
      answer = confirmTransfer({ destination: "/Volumes/MPC" });
    });
    const dialog = screen.getByRole("alertdialog");
    expect(dialog.getAttribute("aria-labelledby")).toBeTruthy();
    const proceed = screen.getByRole("button", { name: "Proceed with transfer" }) as HTMLButtonElement;
    expect(proceed.disabled).toBe(true);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("checkbox"));
    expect(proceed.disabled).toBe(false);
    fireEvent.click(proceed);
    await expect(answer).resolves.toBe(true);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("answers false on Escape and then shows the next request", async () => {
    render(<NoticeHost />);
    let first!: Promise<boolean>;
    act(() => {
      first = requestConfirmation("Replace the kit folder?");
      void requestConfirmation("Second question", { title: "Again" });
    });
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Continue" }));
    fireEvent.keyDown(window, { key: "Escape" });
    await expect(first).resolves.toBe(false);
    expect(screen.getByRole("alertdialog").textContent).toContain("Second question");
  });
});
