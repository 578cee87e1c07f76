import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TermsGate } from "./TermsGate";
import {
  EULA_STORAGE_KEY,
  EULA_TEXT,
  EULA_VERSION,
  agreementBlocks,
  hasReachedEnd,
  isAgreementAccepted,
  storeAcceptance,
} from "./terms";

// jsdom lays nothing out; the text box's sizes are set here instead.
function layOut(box: { scrollHeight: number; clientHeight: number }) {
  vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.getAttribute("aria-label") === "Agreement text" ? box.scrollHeight : 0;
  });
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.getAttribute("aria-label") === "Agreement text" ? box.clientHeight : 0;
  });
}

function scrollTextTo(top: number) {
  const box = screen.getByLabelText("Agreement text");
  box.scrollTop = top;
  fireEvent.scroll(box);
}

const checkbox = () => screen.getByRole("checkbox") as HTMLInputElement;
const agree = () => screen.getByRole("button", { name: "Agree and continue" }) as HTMLButtonElement;

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the agreement", () => {
  it("opens with the notice, names both parties and has the nine numbered sections in order", () => {
    const blocks = agreementBlocks();
    expect(blocks[0].lines[0].startsWith("IMPORTANT —")).toBe(true);
    expect(blocks[0].heading).toBe(true);
    const headings = blocks.filter((block) => block.heading).map((block) => block.lines[0]);
    expect(headings.slice(1).map((line) => line.match(/^(\d+)\. \S/)?.[1])).toEqual(["1", "2", "3", "4", "5", "6", "7", "8", "9"]);
    for (const heading of headings.slice(1)) expect(heading).toBe(heading.toUpperCase());
    const intro = blocks.slice(1, blocks.findIndex((block) => /^1\. /.test(block.lines[0]))).flatMap((block) => block.lines).join(" ");
    expect(intro).toContain("Corvane");
    expect(intro).toContain("FERROW MUSIC");
  });

  it("splits blocks on blank lines that carry white space", () => {
    expect(agreementBlocks("IMPORTANT — A\nline\n  \t\n2. TWO\nbody\n\nplain")).toEqual([
      { heading: true, lines: ["IMPORTANT — A", "line"] },
      { heading: true, lines: ["2. TWO", "body"] },
      { heading: false, lines: ["plain"] },
    ]);
    expect(EULA_TEXT.includes("\r")).toBe(false);
  });

  it.each([
    ["no record", null, false],
    ["text that is not JSON", "{not json", false],
    ["an older version", JSON.stringify({ version: "2025-01-01", acceptedAt: "2025-01-02T00:00:00.000Z" }), false],
    ["a record without a version", JSON.stringify({ acceptedAt: "2026-11-01T00:00:00.000Z" }), false],
    ["the current version", JSON.stringify({ version: EULA_VERSION, acceptedAt: "2026-11-01T00:00:00.000Z" }), true],
  ])("with %s counts as accepted: %s", (_name, stored, accepted) => {
    if (stored !== null) localStorage.setItem(EULA_STORAGE_KEY, stored);
    expect(isAgreementAccepted(localStorage)).toBe(accepted);
  });

  it("counts refused storage as not accepted and ignores a refused write", () => {
    const refusing = {
      getItem: () => {
        throw new DOMException("denied", "SecurityError");
      },
      setItem: () => {
        throw new DOMException("full", "QuotaExceededError");
      },
    } as unknown as Storage;
    expect(isAgreementAccepted(refusing)).toBe(false);
    expect(() => storeAcceptance(refusing)).not.toThrow();
  });

  it("stores the version and the time in UTC", () => {
    storeAcceptance(localStorage, new Date(Date.UTC(2026, 10, 3, 9, 30, 0)));
    expect(JSON.parse(localStorage.getItem(EULA_STORAGE_KEY)!)).toEqual({
      version: "2026-10-29",
      acceptedAt: "2026-11-03T09:30:00.000Z",
    });
  });

  it.each([
    [0, 500, 2000, false],
    [1491, 500, 2000, false],
    [1492, 500, 2000, true],
    [0, 800, 600, true],
  ])("at %d of a %d-high view of %d counts as the end: %s", (scrollTop, clientHeight, scrollHeight, end) => {
    expect(hasReachedEnd({ scrollTop, clientHeight, scrollHeight })).toBe(end);
  });
});

describe("the terms gate", () => {
  it("unlocks the box at the end, the button when ticked, and then draws the application", () => {
    layOut({ scrollHeight: 3000, clientHeight: 500 });
    render(
      <TermsGate>
        <p>the studio</p>
      </TermsGate>,
    );
    expect(screen.queryByText("the studio")).toBeNull();
    expect(screen.getByRole("dialog", { name: "End User License Agreement and Terms of Service" })).toBeTruthy();
    expect(screen.getByText(/Please read the full agreement/).id).toBe("eula-hint");
    expect(screen.getByText("Scroll down to continue")).toBeTruthy();
    expect(checkbox().disabled).toBe(true);
    expect(agree().disabled).toBe(true);

    scrollTextTo(1200);
    expect(checkbox().disabled).toBe(true);
    scrollTextTo(2495);
    expect(checkbox().disabled).toBe(false);
    expect(screen.getByText(/You've reached the end/)).toBeTruthy();
    expect(screen.getByText("Tick the box to continue.")).toBeTruthy();
    // Once reached, the end stays reached.
    scrollTextTo(0);
    expect(checkbox().disabled).toBe(false);

    fireEvent.click(checkbox());
    expect(agree().disabled).toBe(false);
    expect(screen.queryByText("Tick the box to continue.")).toBeNull();
    fireEvent.click(checkbox());
    expect(agree().disabled).toBe(true);
    fireEvent.click(checkbox());

    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-11-05T12:00:00.000Z"));
    fireEvent.click(agree());
    vi.useRealTimers();
    expect(screen.getByText("the studio")).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(JSON.parse(localStorage.getItem(EULA_STORAGE_KEY)!)).toEqual({
      version: EULA_VERSION,
      acceptedAt: "2026-11-05T12:00:00.000Z",
    });
  });

  it("unlocks the box at once in a window tall enough for the whole text", () => {
    layOut({ scrollHeight: 700, clientHeight: 700 });
    render(
      <TermsGate>
        <p>the studio</p>
      </TermsGate>,
    );
    expect(checkbox().disabled).toBe(false);
    expect(agree().disabled).toBe(true);
  });

  it("shows bold headings and the end line", () => {
    layOut({ scrollHeight: 3000, clientHeight: 500 });
    render(
      <TermsGate>
        <p>the studio</p>
      </TermsGate>,
    );
    const box = screen.getByLabelText("Agreement text");
    const bold = [...box.querySelectorAll("strong")].map((element) => element.textContent);
    expect(bold).toHaveLength(10);
    expect(bold[1]).toBe("1. FREE LICENCE AND VOLUNTARY CONTRIBUTIONS");
    expect(box.lastElementChild!.textContent).toBe("— End of agreement —");
    expect(box.tabIndex).toBe(0);
  });

  it("draws the application at once after an earlier acceptance of this version", () => {
    localStorage.setItem(EULA_STORAGE_KEY, JSON.stringify({ version: EULA_VERSION, acceptedAt: "2026-11-01T00:00:00.000Z" }));
    render(
      <TermsGate>
        <p>the studio</p>
      </TermsGate>,
    );
    expect(screen.getByText("the studio")).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
