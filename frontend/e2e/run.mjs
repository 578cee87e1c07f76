// Runs the browser tests, one process per test file. Every file uses ports 5173 and 8001, so
// when it can, each file runs in a private network namespace with only a loopback interface
// (as root through `unshare --net`, otherwise in a user namespace of its own): the files then run
// side by side, a running Tessaloom or a development server elsewhere on the machine cannot
// answer in place of the one under test, and the page cannot reach beyond the machine. Each file
// also gets its own temporary folder (the engine keeps fixed-name folders there) and its own Vite
// cache folder (`vite preview` refuses to start beside another preview of the same cache).
// Without namespaces the files run one after another on the shared loopback.
//   TESSALOOM_E2E_JOBS       how many files run at once (default: a quarter of the cores, 1–6)
//   TESSALOOM_E2E_SHARED_NETWORK=1   no namespaces (one file at a time)
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync, statSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const frontend = join(here, "..");

// The unshare flags that give a private network namespace here, or undefined.
function isolation() {
  if (process.env.TESSALOOM_E2E_SHARED_NETWORK === "1") return undefined;
  const flags = process.getuid?.() === 0 ? ["--net"] : ["--map-root-user", "--net"];
  const probe = spawnSync("unshare", [...flags, "--", "ip", "link", "set", "lo", "up"], { stdio: "ignore" });
  return probe.status === 0 ? flags : undefined;
}

const namespaceFlags = isolation();
const jobs = namespaceFlags
  ? Math.max(1, Number(process.env.TESSALOOM_E2E_JOBS) || Math.min(6, Math.max(1, Math.floor(availableParallelism() / 4))))
  : 1;

// Largest files first: they hold the most tests, so the longest runs start at once and the small
// ones fill the gaps at the end.
const files = readdirSync(here)
  .filter((name) => name.endsWith(".test.mjs"))
  .map((name) => join(here, name))
  .sort((a, b) => statSync(b).size - statSync(a).size || a.localeCompare(b));

function runFile(file) {
  const folder = mkdtempSync(join(tmpdir(), "tessaloom-e2e-"));
  const nodeArgs = ["--test", "--test-reporter=spec", ...process.argv.slice(2), relative(frontend, file)];
  const [command, args] = namespaceFlags
    ? ["unshare", [...namespaceFlags, "--", "sh", "-c", 'ip link set lo up && exec "$0" "$@"', process.execPath, ...nodeArgs]]
    : [process.execPath, nodeArgs];
  const env = { ...process.env, TMPDIR: folder, TESSALOOM_VITE_CACHE_DIR: join(folder, "vite-cache") };
  const started = Date.now();
  return new Promise((done) => {
    const child = spawn(command, args, { cwd: frontend, env, stdio: ["ignore", "pipe", "pipe"] });
    const output = [];
    child.stdout.on("data", (chunk) => output.push(chunk));
    child.stderr.on("data", (chunk) => output.push(chunk));
    child.on("close", (code, signal) => {
      rmSync(folder, { recursive: true, force: true });
      done({ file, code: code ?? 1, signal, text: Buffer.concat(output).toString(), seconds: (Date.now() - started) / 1000 });
    });
  });
}

// The spec reporter closes with "ℹ pass N", "ℹ fail N", … lines.
function counted(text, word) {
  const match = text.match(new RegExp(`^ℹ ${word} (\\d+)$`, "m"));
  return match ? Number(match[1]) : 0;
}

console.log(
  namespaceFlags
    ? `Browser tests: ${files.length} files, ${jobs} at a time, each in its own network namespace.`
    : "Browser tests: one file at a time on the shared loopback (no network namespace can be made here).",
);
const queue = [...files];
const results = [];
await Promise.all(
  Array.from({ length: Math.min(jobs, files.length) }, async () => {
    while (queue.length) {
      const result = await runFile(queue.shift());
      process.stdout.write(`\n── ${relative(frontend, result.file)} (${result.seconds.toFixed(0)} s)\n${result.text}`);
      results.push(result);
    }
  }),
);

const total = (word) => results.reduce((sum, result) => sum + counted(result.text, word), 0);
const failedFiles = results.filter((result) => result.code !== 0);
const failed = total("fail") + total("cancelled");
console.log(`\nbrowser: ${total("pass")} passed, ${failed} failed, ${total("skipped")} skipped`);
for (const result of failedFiles) {
  console.log(`failed: ${relative(frontend, result.file)} (exit ${result.signal ?? result.code})`);
}
process.exit(failedFiles.length || failed ? 1 : 0);
