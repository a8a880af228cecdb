// Connects the official MCP client to `kelto mcp`, started as an agent starts
// it, in a fresh temporary folder.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const program = process.env.KELTO_BIN;
if (!program) {
  throw new Error('KELTO_BIN must name the kelto program.');
}

// HOME and the caches folder lie in the temporary folder, so nothing of the
// user's is touched. The whole environment is passed on: the client would
// otherwise hand the server only a few variables, and the sanitiser options
// would be lost. `env` adds variables of the test's own, such as
// ANDROID_HOME of a stand-in SDK.
// The tools in the order the server registers and lists them.
export const registryOrder = [
  'project_create', 'project_get', 'project_update', 'slide_upsert', 'slide_delete',
  'slides_reorder', 'render_slide', 'render_overview', 'spread_upsert', 'spread_delete',
  'render_spread', 'creative_upsert', 'creative_delete', 'render_creative', 'asset_add',
  'devices_list', 'device_boot', 'capture_screenshot', 'capture_video', 'lint', 'export',
  'variant_upsert', 'variant_delete', 'variant_promote',
];

// How long a call may take before the SDK gives up on it: longer than any
// load of the machine makes a call last.
const answerPatience = 20 * 60 * 1000;

export async function connectClient({ env = {} } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'kelto-mcp-sdk-'));
  mkdirSync(join(folder, 'home'));
  const transport = new StdioClientTransport({
    command: program,
    args: ['mcp'],
    cwd: folder,
    env: { ...process.env, HOME: join(folder, 'home'), XDG_CACHE_HOME: join(folder, 'cache'), ...env },
    stderr: 'inherit',
  });
  const client = new Client({ name: 'kelto-e2e', version: '1.0.0' });
  // The SDK gives up on an answer after a minute, which an export takes on a
  // busy machine: a test waits for the answer, and only a hung server fails
  // it, by the test runner's own limit.
  const request = client.request.bind(client);
  client.request = (message, schema, options) => request(message, schema, { timeout: answerPatience, ...options });
  await client.connect(transport);
  // Every message the server wrote, in the order it wrote them, seen before
  // the SDK handles it: the SDK drops a progress report that arrives in the
  // same read as its answer, so what it delivers says less than the server did.
  const received = [];
  const handle = transport.onmessage;
  transport.onmessage = (message, extra) => {
    received.push(message);
    handle(message, extra);
  };
  return {
    client,
    folder,
    received,
    async close() {
      await client.close();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
