// Starts `kelto mcp` as an agent would and talks JSON-RPC to it over its
// standard input and output, one message per line.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const program = process.env.KELTO_BIN;
if (!program) {
  throw new Error('KELTO_BIN must name the kelto program.');
}

// A server in a fresh temporary folder, with HOME and the caches folder in
// it so that nothing of the user's is touched; the rest of the environment
// (sanitiser options included) is passed on.
export function startServer() {
  const folder = mkdtempSync(join(tmpdir(), 'kelto-mcp-e2e-'));
  mkdirSync(join(folder, 'home'));
  const child = spawn(program, ['mcp'], {
    cwd: folder,
    env: { ...process.env, HOME: join(folder, 'home'), XDG_CACHE_HOME: join(folder, 'cache') },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const lines = [];
  const waiting = [];
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  createInterface({ input: child.stdout }).on('line', (line) => {
    lines.push(line);
    const next = waiting.shift();
    if (next) next();
  });
  const exited = new Promise((resolve) => child.on('close', (code) => resolve(code)));

  let read = 0;
  async function nextLine() {
    while (read >= lines.length) {
      await new Promise((resolve) => waiting.push(resolve));
    }
    return lines[read++];
  }

  return {
    folder,
    lines,
    get stderr() { return stderr; },
    send(text) { child.stdin.write(text + '\n'); },
    async nextMessage() { return JSON.parse(await nextLine()); },
    async request(id, method, params) {
      const message = { jsonrpc: '2.0', id, method };
      if (params !== undefined) message.params = params;
      this.send(JSON.stringify(message));
      return this.nextMessage();
    },
    // Closes standard input and resolves to the exit code.
    async close() {
      child.stdin.end();
      const code = await exited;
      rmSync(folder, { recursive: true, force: true });
      return code;
    },
  };
}

export async function initialize(server, clientName = 'kelto-e2e') {
  return server.request(0, 'initialize', {
    protocolVersion: '2025-11-25',
    capabilities: {},
    clientInfo: { name: clientName, version: '1.0.0' },
  });
}
