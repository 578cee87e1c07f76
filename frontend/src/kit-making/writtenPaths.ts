// A kit folder numbers its samples by pad, so when a pad moves, the engine renames the kit's own
// copy of that pad's sound (a cut copy from generation, say) and clears the old name away. The
// answer of a folder write carries the lists as written; these rules carry the new names over to
// the page's kit, which would otherwise name files that are gone.

interface Named {
  filepath: string;
}

// Old path → new path, from lists sent and answered position by position. Only the first
// answer for a path counts (a pad copied into several zones is one sound), and looking paths up
// by the name sent keeps two copies that traded names from being renamed twice.
export function writtenPathMoves(sent: readonly (Named | undefined)[], written: readonly (Named | undefined)[] | unknown): Map<string, string> {
  const moves = new Map<string, string>();
  if (!Array.isArray(written)) return moves;
  const seen = new Set<string>();
  sent.forEach((before, index) => {
    const after = written[index] as Named | undefined;
    if (!before?.filepath || typeof after?.filepath !== "string" || after.filepath === "" || seen.has(before.filepath)) return;
    seen.add(before.filepath);
    if (after.filepath !== before.filepath) moves.set(before.filepath, after.filepath);
  });
  return moves;
}

// The moves of one sync answer: its pad list and its zone list against the ones sent.
interface SyncLists {
  selected_samples?: unknown;
  quadrant_samples?: unknown;
}

export function syncAnswerMoves(sent: { selected_samples?: readonly Named[]; quadrant_samples?: readonly Named[] }, answer: SyncLists | undefined): Map<string, string> {
  const moves = writtenPathMoves(sent.selected_samples ?? [], answer?.selected_samples);
  for (const [from, to] of writtenPathMoves(sent.quadrant_samples ?? [], answer?.quadrant_samples)) {
    if (!moves.has(from)) moves.set(from, to);
  }
  return moves;
}

export function followMoves<T extends Named>(list: readonly T[], moves: ReadonlyMap<string, string>): T[];
export function followMoves<T extends Named>(list: readonly T[] | undefined, moves: ReadonlyMap<string, string>): T[] | undefined;
export function followMoves<T extends Named>(list: readonly T[] | undefined, moves: ReadonlyMap<string, string>): T[] | undefined {
  if (!list) return undefined;
  if (moves.size === 0) return [...list];
  return list.map((item) => {
    const moved = moves.get(item.filepath);
    return moved === undefined ? item : { ...item, filepath: moved };
  });
}
