import { useState } from "react";
import { Keyboard, RefreshCw } from "lucide-react";
import { standardPadMap } from "./grooves";
import type { PadInput } from "./padInput";

export interface MidiBarProps {
  midi: PadInput;
  compact?: boolean;
  className?: string;
}

const button = "rounded-md border px-2 py-1 text-[10px] font-semibold";
const lit = "border-[#f2c14e] bg-[#f2c14e]/15 text-[#f2c14e]";
const dim = "border-[#39434a] bg-transparent text-[#aab3b7]";

// What a pad input reports: devices, mapping, full level, the computer keyboard and the last hit.
export function MidiBar({ midi, compact, className }: MidiBarProps) {
  const [keysOpen, setKeysOpen] = useState(false);
  const names = midi.devices.map((device) => device.name.toLowerCase());
  const light =
    midi.activePad !== null ? "bg-white shadow-[0_0_0_4px_rgba(255,255,255,0.25)]" : midi.hasDevice ? "animate-pulse bg-[#76c7a2]" : "bg-[#f2c14e]";
  return (
    <div
      className={`flex flex-wrap items-center gap-2 rounded-lg border border-[#2b3338] bg-[#1b2024] text-[10px] text-[#aab3b7] ${compact ? "mb-3 px-3 py-1.5" : "px-3 py-2"} ${className ?? ""}`}
      data-testid="midi-bar"
    >
      <span className={`inline-block h-2 w-2 rounded-full ${light}`} aria-hidden="true" />
      <span className="font-bold text-[#d9d5cc]">Hardware MIDI:</span>
      <select
        title="Select active hardware MIDI controller"
        aria-label="MIDI controller"
        value={midi.selectedDeviceId ?? ""}
        onChange={(event) => midi.setSelectedDeviceId(event.target.value === "" ? null : event.target.value)}
        className="max-w-[240px] rounded-md border border-[#39434a] bg-[#20272b] px-1.5 py-0.5 text-[10px] text-[#f4f0e7]"
      >
        {midi.hasDevice ? (
          <>
            <option value="">{`All Connected MIDI Inputs (${midi.devices.length})`}</option>
            {midi.devices.map((device) => (
              <option key={device.id} value={device.id}>
                {device.manufacturer ? `${device.name} · ${device.manufacturer}` : device.name}
              </option>
            ))}
          </>
        ) : (
          <>
            <option value="">No Hardware Detected (Plug in USB)</option>
            <option value="keyboard">Computer Keyboard Mode (Active)</option>
          </>
        )}
      </select>
      <button
        type="button"
        title="Scan for newly plugged-in MIDI controllers via native CoreMIDI"
        aria-label="Rescan MIDI controllers"
        disabled={midi.isScanning}
        onClick={midi.rescanMidi}
        className={`${button} ${dim}`}
      >
        <RefreshCw className={`h-3 w-3 ${midi.isScanning ? "animate-spin" : ""}`} aria-hidden="true" />
      </button>
      {names.some((name) => name.includes("minilab")) ? <span className="rounded bg-[#69a8f5]/20 px-1.5 text-[#9cc3ff]">MiniLab 3 Online</span> : null}
      {names.some((name) => name.includes("mpc") || name.includes("akai")) ? (
        <span className="rounded bg-[#e0644f]/20 px-1.5 text-[#ff9a88]">MPC Online</span>
      ) : null}
      <button
        type="button"
        title="MPC & MiniLab 3: Bank A Notes 36-43 (Pads 1-8) & Bank B Notes 44-51 (Pads 9-16)"
        onClick={() => midi.setMappingMode("mpc")}
        className={`${button} ${midi.mappingMode === "mpc" || midi.mappingMode === "minilab" ? lit : dim}`}
      >
        Pads A/B (36-51)
      </button>
      <button
        type="button"
        title="Chromatic 16 Scale: Notes 48-63 (C2 to D#3) for playing pads with keyboard keys"
        onClick={() => midi.setMappingMode("chromatic")}
        className={`${button} ${midi.mappingMode === "chromatic" ? lit : dim}`}
      >
        Chromatic Keys
      </button>
      <button
        type="button"
        title="General MIDI Drum Map (Kick 36, Snare 38, Clap 39, Hat 42...)"
        onClick={() => midi.setMappingMode("gm")}
        className={`${button} ${midi.mappingMode === "gm" ? lit : dim}`}
      >
        GM Drums
      </button>
      <button
        type="button"
        title="View computer keyboard triggers (ZXCV / ASDF / QWER / 1234)"
        onClick={() => setKeysOpen((open) => !open)}
        className={`${button} ${keysOpen || midi.keyboardTriggerEnabled ? lit : dim} flex items-center gap-1`}
      >
        <Keyboard className="h-3 w-3" aria-hidden="true" /> Keys (ZXCV)
      </button>
      <button
        type="button"
        title="When active, all hardware pad hits play at maximum velocity 127 (Full Level)"
        aria-pressed={midi.fullLevel}
        onClick={() => midi.setFullLevel(!midi.fullLevel)}
        className={`${button} ${midi.fullLevel ? lit : dim}`}
      >
        FULL LEVEL (127)
      </button>
      <span className="ml-auto text-[10px] text-[#d9d5cc]" data-testid="midi-readout">
        {midi.activePad !== null ? (
          <>
            <strong className="text-[#f2c14e]">{`PAD ${midi.activePad + 1}`}</strong>
            {` (${standardPadMap[midi.activePad] ?? "Pad"}) `}
            <span>{`Note ${midi.lastNote} (${midi.lastNoteName}) · Vel ${midi.lastVelocity127}`}</span>
          </>
        ) : (
          "Strike pad to audition"
        )}
      </span>
      {keysOpen ? (
        <div className="flex w-full flex-wrap items-center gap-3 rounded-md bg-[#20272b] px-2 py-1 text-[10px]">
          <strong>Computer Keyboard Matrix:</strong>
          <span>P1-4: Z X C V</span>
          <span>P5-8: A S D F</span>
          <span>P9-12: Q W E R</span>
          <span>P13-16: 1 2 3 4</span>
          <span className="text-[#89938c]">Numpad 1-9 &amp; 0</span>
          <button type="button" aria-label="Close keyboard matrix" onClick={() => setKeysOpen(false)} className="ml-auto border-0 bg-transparent p-0 text-[#aab3b7]">
            ✕
          </button>
        </div>
      ) : null}
    </div>
  );
}
