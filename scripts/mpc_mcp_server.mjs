#!/usr/bin/env node
// Tessaloom's stdio runner for Model Context Protocol clients (Claude Desktop and others that
// start a local command). It speaks MCP over standard input and output — one JSON-RPC message
// per line — and relays every message to the running engine's endpoint, POST {MPC_API_URL}/api/mcp
// (http://127.0.0.1:8001 unless the variable says otherwise). The engine answers statelessly, so
// the runner keeps nothing but the order of the messages.
//
// Standard output carries only protocol messages; everything meant for a person goes to standard
// error. Needs Node 18 or later and nothing beyond its standard library.
import { createInterface } from "node:readline";

const DEFAULT_ENGINE = "http://127.0.0.1:8001";
const engine = (process.env.MPC_API_URL || DEFAULT_ENGINE).trim().replace(/\/+$/, "");
const endpoint = `${engine}/api/mcp`;

// JSON-RPC's own codes: -32700 a line that is not JSON; -32603 the relay could not get an answer.
const PARSE_ERROR = -32700;
const INTERNAL_ERROR = -32603;

function writeMessage(message) {
  process.stdout.write(`${JSON.stringify(message)}\n`);
}

function complain(text) {
  process.stderr.write(`tessaloom-mcp: ${text}\n`);
}

// A message that expects an answer: a request (it has an "id") or a batch holding one.
function expectsAnswer(message) {
  if (Array.isArray(message)) return message.some(expectsAnswer);
  return message !== null && typeof message === "object" && "id" in message;
}

// Every request of the message answered with the same error, so a client never waits for a reply
// that cannot come.
function answerWithError(message, text) {
  const error = { code: INTERNAL_ERROR, message: text };
  const requests = (Array.isArray(message) ? message : [message]).filter(expectsAnswer);
  const replies = requests.map((request) => ({ jsonrpc: "2.0", id: request.id, error }));
  if (replies.length > 0) writeMessage(Array.isArray(message) ? replies : replies[0]);
}

function unreachableText(error) {
  const cause = error?.cause?.code || error?.cause?.message || error?.message || String(error);
  return `the Tessaloom engine is not running at ${engine} (${cause}). Start the Tessaloom app, then try again.`;
}

async function relay(line) {
  let message;
  try {
    message = JSON.parse(line);
  } catch {
    writeMessage({ jsonrpc: "2.0", id: null, error: { code: PARSE_ERROR, message: "Parse error" } });
    return;
  }
  let response;
  let body;
  try {
    response = await fetch(endpoint, {
      method: "POST",
      headers: { "Content-Type": "application/json", Accept: "application/json" },
      body: line,
    });
    body = await response.text();
  } catch (error) {
    const text = unreachableText(error);
    complain(text);
    answerWithError(message, text);
    return;
  }
  // A notification is accepted with 202 and no body: nothing goes back to the client.
  if (body.trim() === "") {
    if (expectsAnswer(message)) {
      const text = `the engine at ${endpoint} answered HTTP ${response.status} without a message.`;
      complain(text);
      answerWithError(message, text);
    }
    return;
  }
  let reply;
  try {
    reply = JSON.parse(body);
  } catch {
    reply = undefined;
  }
  const isRpcReply = (value) => value !== null && typeof value === "object" && value.jsonrpc === "2.0";
  if (reply !== undefined && (Array.isArray(reply) ? reply.every(isRpcReply) : isRpcReply(reply))) {
    writeMessage(reply);
    return;
  }
  // The engine refused the request itself (its origin or host checks, a body it could not read).
  const detail = typeof reply?.detail === "string" ? reply.detail : typeof reply?.message === "string" ? reply.message : body.slice(0, 200);
  const text = `the engine at ${endpoint} refused the message: HTTP ${response.status} ${detail}`;
  complain(text);
  answerWithError(message, text);
}

// Messages are relayed one after another, so replies leave in the order the requests came.
let queue = Promise.resolve();
const input = createInterface({ input: process.stdin, crlfDelay: Infinity });
input.on("line", (line) => {
  if (line.trim() === "") return;
  queue = queue.then(() => relay(line)).catch((error) => complain(`relay failed: ${error?.message ?? error}`));
});
// At the end of the input the last replies are flushed before the runner leaves (idle engine
// connections would otherwise keep it alive a few seconds).
input.on("close", () => {
  void queue.then(() => process.stdout.write("", () => process.exit(0)));
});
