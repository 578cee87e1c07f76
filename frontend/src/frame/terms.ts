// The end-user agreement that the terms gate shows, and the remembered acceptance. A new version
// of the text gets a new version date, which makes every user accept it again.

export const EULA_VERSION = "2026-10-29";
export const EULA_TITLE = "End User License Agreement and Terms of Service";
export const EULA_STORAGE_KEY = "tsl_eula_acceptance";

export const EULA_TEXT = `IMPORTANT — PLEASE READ THIS AGREEMENT CAREFULLY BEFORE USING TESSALOOM.
By ticking the box below and pressing “Agree and continue”, you accept these terms. If you do not accept them, close the application and do not use it.

This End User License Agreement and Terms of Service (the “Agreement”) is between you, the person or organisation using the software (“you”), and Corvane, the maker of Tessaloom (“Corvane”, “we”, “us”), a label of FERROW MUSIC, its parent company (“FERROW MUSIC”).

Tessaloom is a desktop tool that runs on your own computer. It reads the audio files you point it at, builds drum kits and expansion folders from them, and writes the results to folders you choose. It does not upload your samples anywhere. Optional helpers, such as a language-model server or an image generator, run only when you start them on your own machine.

1. FREE LICENCE AND VOLUNTARY CONTRIBUTIONS
Corvane grants you a free, personal, non-exclusive, non-transferable licence to install and use Tessaloom on computers you own or control, for personal and commercial music production.
You may not sell, rent or redistribute the software itself, or remove its notices. The kits, programs and audio you make with it are yours.
Any payment, donation or tip you choose to make is voluntary. It does not buy extra rights, support obligations or a different licence.

2. “AS IS” DISCLAIMER
Tessaloom is provided “as is” and “as available”, without warranties of any kind, express or implied, including merchantability, fitness for a particular purpose and non-infringement.
Corvane does not promise that the software is free of errors, that every kit it writes loads on every sampler or firmware version, or that it will keep working with future versions of other products.

3. LIMITATION OF LIABILITY AND HARDWARE WAIVER
To the extent the law allows, neither Corvane nor FERROW MUSIC is liable for indirect, incidental, special or consequential damages, or for lost profits, lost data, lost sessions or lost work, arising from your use of the software.
You use Tessaloom with your samplers, drives, controllers and other equipment at your own risk. Corvane is not responsible for damage to, malfunction of, or data loss on any hardware, including removable drives and devices the software copies kits to.

4. AGGREGATE LIABILITY CAP
Where liability cannot be excluded, the total liability of Corvane and FERROW MUSIC for all claims relating to the software is limited to the greater of the amount you paid for it in the twelve months before the claim and fifty US dollars (USD 50).
Nothing in this Agreement limits liability that the law does not allow to be limited, or your statutory rights as a consumer.

5. YOUR RESPONSIBILITY FOR BACKUPS
Tessaloom reads your original samples and writes new files; it only replaces an original file when you ask it to. Even so, you are responsible for keeping current backups of your sample library, your kits and the contents of any drive or device before you let the software write to it.

6. SAMPLE CLEARANCE AND INDEMNIFICATION
You are responsible for having the rights to every sound you load into Tessaloom and to every kit, pack or recording you make or share with it. The software does not check licences or clear samples.
You agree to defend and indemnify Corvane and FERROW MUSIC against claims by third parties that arise from material you used, made or distributed with the software in breach of their rights.

7. TRADEMARK NOTICE
Akai Professional and MPC are trademarks of the maker of MPC samplers. Other product names mentioned in the software are trademarks of their owners.
Tessaloom is an independent product. It is not made, endorsed or supported by the sampler maker, and the names are used only to say which devices and formats the software works with.

8. DISPUTE RESOLUTION BY BINDING ARBITRATION
If a dispute about this Agreement or the software arises, please contact Corvane first; most problems can be settled informally.
A dispute that cannot be settled within sixty days will be decided by binding arbitration before a single arbitrator, held in English, on an individual basis and not as part of a class or representative action, except where the law of your country gives you the right to go to court instead.

9. SEVERABILITY AND ENTIRE AGREEMENT
If any part of this Agreement is found unenforceable, that part is limited to the minimum extent necessary and the rest remains in force.
This Agreement is the entire agreement between you and Corvane about the software and replaces any earlier understanding. Corvane may publish a new version of it; the application will then ask you to accept the new version before you continue.`;

export interface AgreementBlock {
  heading: boolean;
  lines: string[];
}

// Blocks are separated by blank lines; a block is a heading when its first line is a numbered
// section title or the opening notice.
export function agreementBlocks(text: string = EULA_TEXT): AgreementBlock[] {
  return text
    .split(/\n\s*\n/)
    .map((block) => block.split("\n"))
    .filter((lines) => lines.some((line) => line.trim() !== ""))
    .map((lines) => ({ heading: /^\d+\.\s/.test(lines[0]) || lines[0].startsWith("IMPORTANT —"), lines }));
}

export interface StoredAcceptance {
  version: string;
  acceptedAt: string;
}

export function acceptanceRecord(now: Date): StoredAcceptance {
  return { version: EULA_VERSION, acceptedAt: now.toISOString() };
}

function localStore(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

// Accepted only when the stored record reads back with the current version; anything else (no
// record, storage refused, text that is not JSON, an older version) asks again.
export function isAgreementAccepted(storage: Storage | undefined = localStore()): boolean {
  try {
    const raw = storage?.getItem(EULA_STORAGE_KEY);
    if (raw === null || raw === undefined) return false;
    const record: unknown = JSON.parse(raw);
    return typeof record === "object" && record !== null && (record as { version?: unknown }).version === EULA_VERSION;
  } catch {
    return false;
  }
}

// A refused write is ignored: the user goes on now and is asked again on the next load.
export function storeAcceptance(storage: Storage | undefined = localStore(), now: Date = new Date()): void {
  try {
    storage?.setItem(EULA_STORAGE_KEY, JSON.stringify(acceptanceRecord(now)));
  } catch {
    // Nothing to do.
  }
}

// The end of the text counts as reached within a few pixels of the bottom, so rounding of
// fractional scroll positions cannot keep the box locked.
export const END_SLACK_PX = 8;

export function hasReachedEnd(box: { scrollTop: number; clientHeight: number; scrollHeight: number }): boolean {
  return box.scrollTop + box.clientHeight >= box.scrollHeight - END_SLACK_PX;
}
