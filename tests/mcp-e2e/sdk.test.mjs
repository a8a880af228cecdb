import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { McpError } from '@modelcontextprotocol/sdk/types.js';

import { connectClient, registryOrder } from './client.mjs';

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

test('an agent creates a package, reads it, writes and orders slides and promotes a look', async () => {
  const { client, folder, close } = await connectClient();
  try {
    const project = join(folder, 'store', 'Jobs.kelto');
    const call = async (name, args) => {
      const result = await client.callTool({ name, arguments: { project, ...args } });
      assert.equal(result.isError, false, `${name}: ${result.content[0]?.text}`);
      return result.content;
    };

    const created = await call('project_create', { app_name: 'Jobs' });
    assert.ok(created[0].text.startsWith(`Created ${project}. It isn't inside a git repository;`));
    assert.ok(created[0].text.endsWith(`kelto-editor "${project}". Then add slides with slide_upsert.`));
    assert.ok(Array.isArray(JSON.parse(created[1].text)));

    const [read] = await call('project_get', {});
    const got = JSON.parse(read.text);
    assert.deepEqual(Object.keys(got), ['assets', 'captures', 'project', 'root']);
    assert.equal(got.root, project);
    assert.equal(got.project.appName, 'Jobs');
    assert.deepEqual(got.captures, []);

    const saved = await call('slide_upsert', { slide: { id: 'today', headline: 'Today' } });
    assert.equal(saved[0].text, 'Saved today. Order: today');
    await call('slide_upsert', { slide: { id: 'week', headline: 'Week' } });
    const [ordered] = await call('slides_reorder', { ids: ['week', 'today'] });
    assert.equal(ordered.text, 'Order: week, today');

    const look = await call('variant_upsert', { id: 'bold', patch: { theme: { accent: '#FFD23F' } } });
    assert.equal(look[0].text,
      'Saved variant bold. Variants: bold. Slides in it: week, today. Render it with "variant": "bold".');
    const [promoted] = await call('variant_promote', { id: 'bold' });
    assert.equal(promoted.text, 'bold is the base now. Variants: previous-base.');

    // The editor follows the calls through the log: the create, whose
    // package did not exist when it started, has only its end.
    const events = readFileSync(join(project, '.activity.jsonl'), 'utf8').trim().split('\n').map((line) => JSON.parse(line));
    const phases = new Map();
    for (const event of events) {
      phases.set(event.id, [...(phases.get(event.id) ?? []), `${event.tool} ${event.phase}`]);
    }
    assert.deepEqual([...phases.values()], [
      ['project_create finished'],
      ...['project_get', 'slide_upsert', 'slide_upsert', 'slides_reorder', 'variant_upsert', 'variant_promote']
        .map((tool) => [`${tool} started`, `${tool} finished`]),
    ]);
    assert.ok(events.every((event) => event.agent === 'kelto-e2e'));
  } finally {
    await close();
  }
});
