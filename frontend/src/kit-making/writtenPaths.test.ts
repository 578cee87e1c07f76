import { describe, expect, it } from "vitest";
import { followMoves, syncAnswerMoves, writtenPathMoves } from "./writtenPaths";

const at = (...paths: string[]) => paths.map((filepath) => ({ filepath }));

describe("the paths a folder write renamed", () => {
  it.each([
    ["nothing renamed", at("/lib/a.wav", "/k/T/002_b.wav"), at("/lib/a.wav", "/k/T/002_b.wav"), []],
    ["an own copy moved", at("/k/T/003_c.wav", "/lib/a.wav"), at("/k/T/001_c.wav", "/lib/a.wav"), [["/k/T/003_c.wav", "/k/T/001_c.wav"]]],
    ["two copies trade names", at("/k/T/002_x.wav", "/k/T/001_x.wav"), at("/k/T/001_x.wav", "/k/T/002_x.wav"), [["/k/T/002_x.wav", "/k/T/001_x.wav"], ["/k/T/001_x.wav", "/k/T/002_x.wav"]]],
    // A pad copied into four zones: its first zone's name counts.
    ["one sound in several zones", at("/k/T/001_p.wav", "/k/T/001_p.wav"), at("/k/T/001_p.wav", "/k/T/002_p.wav"), []],
    ["an empty zone and a short answer", at("", "/k/T/005_q.wav"), at("/k/T/001_z.wav"), []],
  ])("%s", (_name, sent, written, moves) => {
    expect([...writtenPathMoves(sent, written)]).toEqual(moves);
  });

  it("reads nothing from an answer without lists", () => {
    expect(writtenPathMoves(at("/a.wav"), undefined).size).toBe(0);
    expect(syncAnswerMoves({ selected_samples: at("/a.wav") }, { selected_samples: undefined }).size).toBe(0);
  });

  it("follows the moves of both lists, each name once", () => {
    const sent = { selected_samples: at("/k/002_x.wav", "/k/001_x.wav"), quadrant_samples: at("/k/009_y.wav") };
    const answer = { selected_samples: at("/k/001_x.wav", "/k/002_x.wav"), quadrant_samples: at("/k/001_y.wav") };
    const moves = syncAnswerMoves(sent, answer);
    const kit = [{ filepath: "/k/002_x.wav", name: "x two" }, { filepath: "/k/001_x.wav", name: "x one" }, { filepath: "/k/009_y.wav", name: "y" }, { filepath: "/lib/z.wav", name: "z" }];
    expect(followMoves(kit, moves)).toEqual([
      { filepath: "/k/001_x.wav", name: "x two" },
      { filepath: "/k/002_x.wav", name: "x one" },
      { filepath: "/k/001_y.wav", name: "y" },
      { filepath: "/lib/z.wav", name: "z" },
    ]);
    expect(followMoves(undefined, moves)).toBeUndefined();
  });
});
