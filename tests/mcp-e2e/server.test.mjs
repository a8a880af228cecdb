import assert from 'node:assert/strict';
import { test } from 'node:test';

import { initialize, startServer } from './server.mjs';

// The order of the registry; the tools served so far keep it.
const registryOrder = [
  'project_create', 'project_get', 'project_update', 'slide_upsert', 'slide_delete',
  'slides_reorder', 'render_slide', 'render_overview', 'spread_upsert', 'spread_delete',
  'render_spread', 'creative_upsert', 'creative_delete', 'render_creative', 'asset_add',
  'devices_list', 'device_boot', 'capture_screenshot', 'capture_video', 'lint', 'export',
  'variant_upsert', 'variant_delete', 'variant_promote',
];

test('the handshake gives the identity, instructions and capabilities', async () => {
  const server = startServer();
  const reply = await initialize(server);
  assert.deepEqual(reply.result.serverInfo, { name: 'kelto', title: 'Kelto', version: '1.5.0' });
  assert.equal(reply.result.protocolVersion, '2025-11-25');
  assert.equal(reply.result.instructions.length, 795);
  assert.deepEqual(reply.result.capabilities, {
    tools: { listChanged: false },
    resources: { subscribe: false, listChanged: false },
  });
  server.send(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/initialized' }));
  assert.deepEqual(await server.request(1, 'ping'), { jsonrpc: '2.0', id: 1, result: {} });
  assert.equal(await server.close(), 0);
});

test('tools are listed in registry order and an unknown one is an error result', async () => {
  const server = startServer();
  await initialize(server);
  const { tools } = (await server.request(1, 'tools/list')).result;
  let position = -1;
  for (const tool of tools) {
    const next = registryOrder.indexOf(tool.name);
    assert.ok(next > position, `${tool.name} is out of order`);
    position = next;
    assert.equal(typeof tool.description, 'string');
    assert.equal(tool.inputSchema.type, 'object');
  }
  const call = await server.request(2, 'tools/call', { name: 'no_such_tool', arguments: {} });
  assert.deepEqual(call.result, {
    content: [{ type: 'text', text: 'Unknown tool no_such_tool.' }],
    isError: true,
  });
  assert.equal(await server.close(), 0);
});

test('the three resources are listed and read; an unknown one is invalid params', async () => {
  const server = startServer();
  await initialize(server);
  const { resources } = (await server.request(1, 'resources/list')).result;
  assert.deepEqual(resources.map((r) => r.uri), ['kelto://guide', 'kelto://targets', 'kelto://recipes']);
  for (const resource of resources) {
    assert.equal(resource.mimeType, 'text/markdown');
  }
  const guide = (await server.request(2, 'resources/read', { uri: 'kelto://guide' })).result;
  assert.equal(guide.contents[0].mimeType, 'text/markdown');
  assert.ok(guide.contents[0].text.startsWith('# Designing a Kelto set\n'));
  const unknown = await server.request(3, 'resources/read', { uri: 'kelto://nothing' });
  assert.deepEqual(unknown.error, { code: -32602, message: 'Unknown resource kelto://nothing' });
  assert.equal(await server.close(), 0);
});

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
