// What the start view asks before any request: where the user starts from, which direction the
// drums follow and a few words of their own, composed into the one prompt the generator receives.

export type DirectionColor = "ochre" | "violet" | "rose" | "green" | "blue" | "orange";

export interface Direction {
  name: string;
  feel: string;
  color: DirectionColor;
  tag: string;
}

export const directions: readonly Direction[] = [
  { name: "Boom bap", feel: "Dusty kicks, dry snares, loose hats and warm percussion.", color: "ochre", tag: "DUSTY / SOULFUL" },
  { name: "Trap", feel: "Hard kicks, crisp claps, tight hats and space for an 808.", color: "violet", tag: "HARD / HEAVY" },
  {
    name: "R&B",
    feel: "Soft kicks, intimate rimshots, silky hats and understated percussion.",
    color: "rose",
    tag: "SMOOTH / LATE NIGHT",
  },
  {
    name: "Afrobeats",
    feel: "Round kicks, bright shakers, woody percussion and a light touch.",
    color: "green",
    tag: "WARM / BOUNCY",
  },
  { name: "Lo-fi", feel: "Muted kicks, textured snares, soft hats and dusty percussion.", color: "blue", tag: "SOFT / TEXTURED" },
  { name: "House", feel: "Solid kicks, snappy claps, open hats and crisp percussion.", color: "orange", tag: "CLEAN / DRIVING" },
];

export const DEFAULT_DIRECTION = "Boom bap";

export type StartMode = "inspire" | "idea" | "guide";

export interface StartModeEntry {
  id: StartMode;
  title: string;
  text: string;
  opening: string;
  fieldLabel: string;
  requirement: "optional" | "required";
  placeholder: string;
}

export const startModes: readonly StartModeEntry[] = [
  {
    id: "inspire",
    title: "Inspire me",
    text: "A fresh kit. A new idea.",
    opening: "Find a fresh starting point",
    fieldLabel: "Add your own flavor",
    requirement: "optional",
    placeholder: "Dusty, punchy, a little weird… make it yours.",
  },
  {
    id: "idea",
    title: "Match my idea",
    text: "I know the feeling I want.",
    opening: "Match this beat idea",
    fieldLabel: "Tell us what you hear in your head",
    requirement: "required",
    placeholder: "A dark piano loop. Heavy drums, but leave room for the melody…",
  },
  {
    id: "guide",
    title: "Help me choose",
    text: "Drums that work together.",
    opening: "Help me choose drums that work together",
    fieldLabel: "Anything the drums should fit around?",
    requirement: "optional",
    placeholder: "A warm bassline, soft keys, something with a little bounce…",
  },
];

export const cohesionBrief =
  "Choose a cohesive drum kit: a clear kick foundation, a contrasting snare or clap, complementary closed and open hats, and percussion that leaves space. Prefer compatible tonal drums and avoid overlapping long low-end tails.";

export const MAX_IDEA_LENGTH = 1500;

export function findDirection(name: string): Direction {
  return directions.find((entry) => entry.name === name) ?? directions[0];
}

export function findMode(id: StartMode): StartModeEntry {
  return startModes.find((entry) => entry.id === id) ?? startModes[0];
}

export function composeDirectionPrompt(directionName: string, freeText: string, mode: StartMode): string {
  const direction = findDirection(directionName);
  const words = freeText.trim();
  const own = words === "" ? "" : ` My direction: ${words}`;
  return `${findMode(mode).opening}: ${direction.name}. ${direction.feel}${own}\n${cohesionBrief}`;
}

// The main button needs words only when the user said they know what they want.
export function canStart(mode: StartMode, freeText: string): boolean {
  return mode !== "idea" || freeText.trim() !== "";
}

// "Surprise me": any direction but the current one, each equally likely.
export function surpriseDirection(current: string, random: () => number = Math.random): string {
  const others = directions.filter((entry) => entry.name !== current);
  const index = Math.min(others.length - 1, Math.floor(random() * others.length));
  return others[index].name;
}
