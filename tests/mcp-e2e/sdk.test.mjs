import assert from 'node:assert/strict';
import { test } from 'node:test';

import { McpError } from '@modelcontextprotocol/sdk/types.js';

import { connectClient } from './client.mjs';

// The order of the registry; the tools served so far keep it.
const registryOrder = [
  'project_create', 'project_get', 'project_update', 'slide_upsert', 'slide_delete',
  'slides_reorder', 'render_slide', 'render_overview', 'spread_upsert', 'spread_delete',
  'render_spread', 'creative_upsert', 'creative_delete', 'render_creative', 'asset_add',
  'devices_list', 'device_boot', 'capture_screenshot', 'capture_video', 'lint', 'export',
  'variant_upsert', 'variant_delete', 'variant_promote',
];

test('the handshake gives the identity, instructions and capabilities', async () => {
  const { client, close } = await connectClient();
  try {
    assert.deepEqual(client.getServerVersion(), { name: 'kelto', title: 'Kelto', version: '1.5.0' });
    assert.equal(client.getInstructions().length, 795);
    assert.deepEqual(client.getServerCapabilities(), {
      tools: { listChanged: false },
      resources: { subscribe: false, listChanged: false },
    });
  } finally {
    await close();
  }
});

test('tools are listed in registry order and an unknown one is an error result', async () => {
  const { client, close } = await connectClient();
  try {
    const { tools } = await client.listTools();
    let position = -1;
    for (const tool of tools) {
      const next = registryOrder.indexOf(tool.name);
      assert.ok(next > position, `${tool.name} is out of order`);
      position = next;
      assert.equal(typeof tool.description, 'string');
      assert.equal(tool.inputSchema.type, 'object');
    }
    const call = await client.callTool({ name: 'no_such_tool', arguments: {} });
    assert.equal(call.isError, true);
    assert.deepEqual(call.content, [{ type: 'text', text: 'Unknown tool no_such_tool.' }]);
  } finally {
    await close();
  }
});

test('the three resources are listed and read; an unknown one is invalid params', async () => {
  const { client, close } = await connectClient();
  try {
    const { resources } = await client.listResources();
    assert.deepEqual(resources.map((r) => r.uri), ['kelto://guide', 'kelto://targets', 'kelto://recipes']);
    for (const resource of resources) {
      assert.equal(resource.mimeType, 'text/markdown');
    }
    const guide = await client.readResource({ uri: 'kelto://guide' });
    assert.equal(guide.contents[0].mimeType, 'text/markdown');
    assert.ok(guide.contents[0].text.startsWith('# Designing a Kelto set\n'));
    await assert.rejects(client.readResource({ uri: 'kelto://nothing' }), (error) => {
      assert.ok(error instanceof McpError);
      assert.equal(error.code, -32602);
      return true;
    });
  } finally {
    await close();
  }
});
