import assert from 'node:assert/strict';
import { test } from 'node:test';

import { initialize, startServer } from './server.mjs';

// What the client library cannot send: garbage, a second initialize, and
// the end of input while a call is answered.
test('garbage, a second initialize and end of input, on raw pipes', async () => {
  const server = startServer();
  await initialize(server);
  server.send('this is not json');
  assert.deepEqual(await server.nextMessage(), {
    jsonrpc: '2.0', id: null, error: { code: -32700, message: 'Parse error' },
  });
  const again = await initialize(server);
  assert.deepEqual(again.error, { code: -32600, message: 'Server is already initialized' });
  server.send(JSON.stringify({ jsonrpc: '2.0', id: 'last', method: 'tools/call', params: { name: 'x' } }));
  assert.equal(await server.close(), 0);
  for (const line of server.lines) {
    JSON.parse(line);
  }
  assert.equal(JSON.parse(server.lines.at(-1)).id, 'last');
  assert.equal(server.stderr, '');
});
