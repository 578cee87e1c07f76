// Runs the browser tests one file at a time (they share ports 5173 and 8001). When it can, it
// first moves into a private network namespace with only a loopback interface: a running
// Tessaloom or a development server elsewhere on the machine cannot answer in place of the one
// under test, and the page cannot reach beyond the machine.
import { spawnSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const frontend = join(here, "..");

function canIsolate() {
  if (process.env.TESSALOOM_E2E_ISOLATED === "1" || process.env.TESSALOOM_E2E_SHARED_NETWORK === "1") return false;
  if (process.getuid?.() !== 0) return false;
  const probe = spawnSync("unshare", ["--net", "--", "ip", "link", "set", "lo", "up"], { stdio: "ignore" });
  return probe.status === 0;
}

if (canIsolate()) {
  const result = spawnSync(
    "unshare",
    ["--net", "--", "sh", "-c", 'ip link set lo up && exec "$0" "$@"', process.execPath, ...process.argv.slice(1)],
    { stdio: "inherit", env: { ...process.env, TESSALOOM_E2E_ISOLATED: "1" } },
  );
  process.exit(result.status ?? 1);
}

const files = readdirSync(here)
  .filter((name) => name.endsWith(".test.mjs"))
  .sort()
  .map((name) => relative(frontend, join(here, name)));
const result = spawnSync(process.execPath, ["--test", "--test-concurrency=1", "--test-reporter=spec", ...process.argv.slice(2), ...files], {
  cwd: frontend,
  stdio: "inherit",
});
process.exit(result.status ?? 1);
