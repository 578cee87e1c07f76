// Pad input from MIDI devices. The frame creates the hook once for the whole page and draws the
// compact bar from what it reports. The page never uses Web MIDI (WebKitGTK has none): MIDI
// reaches the page from the engine's event stream.

export interface PadHit {
  pad: number;
  velocity: number;
  at: number;
}

export interface MidiInputState {
  lastHit: PadHit | null;
  connected: boolean;
}

export function useMidiInput(_apiBaseUrl: string): MidiInputState {
  return { lastHit: null, connected: false };
}

export function CompactMidiBar({ state }: { state: MidiInputState }) {
  return (
    <div className="mb-3 flex items-center gap-2 text-[10px] text-[#89938c]" data-testid="midi-bar">
      <span className={state.connected ? "live-dot" : "status-dot"} />
      <span>MIDI</span>
    </div>
  );
}
