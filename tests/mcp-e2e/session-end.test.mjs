import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { test } from 'node:test';

import { connectClient } from './client.mjs';

// The regular files below the folder, relative to it, sorted.
function filesUnder(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name).slice(folder.length + 1))
    .sort();
}

const isTemporary = (path) => /\.sb-[0-9A-Fa-f]{8}$|\.tmp$/.test(path);

async function waitFor(done) {
  while (!done()) {
    await delay(10);
  }
}

// The end of a session as the SDK's client.close() makes it: the input
// closed, SIGTERM 2 s later. The SIGKILL that close() sends 2 s after that
// is left out, so that a busy machine cannot fail the test; the server must
// end by itself. The SDK keeps its child process private (pinned in
// package-lock.json).
async function endSession(client) {
  const server = client.transport._process;
  const ended = new Promise((resolve) => {
    server.once('exit', (code, signal) => resolve({ code, signal }));
  });
  server.stdin.end();
  await Promise.race([ended, delay(2000)]);
  server.kill('SIGTERM');
  return ended;
}

test('an export cut off by the end of the session lists what it wrote; the next removes what is gone', async () => {
  const first = await connectClient();
  const project = join(first.folder, 'Steps.kelto');
  const exports = join(project, 'exports');
  try {
    const call = async (client, name, args) => {
      const result = await client.callTool({ name, arguments: { project, ...args } });
      assert.equal(result.isError, false, `${name}: ${result.content[0]?.text}`);
      return result.content;
    };
    await call(first.client, 'project_create', {
      app_name: 'Steps', locales: ['en-US', 'de-DE'], targets: ['play.phone', 'ios.iphone-6.9'],
    });
    for (const id of ['hero', 'plan', 'calm', 'share']) {
      await call(first.client, 'slide_upsert', { slide: { id, headline: `The ${id}` } });
    }
    // Ten seconds of header video: far longer than the session lasts.
    await call(first.client, 'creative_upsert', {
      creative: { id: 'header', canvas: 'ios.header', headline: 'Small steps', motion: { duration: 10, fps: 30 } },
    });

    const exporting = first.client.callTool({ name: 'export', arguments: { project } }).catch((error) => error);
    // Every image is written by the time the first video is being encoded.
    await waitFor(() => existsSync(exports) && filesUnder(exports).some((file) => /\.mp4\.sb-/.test(file)));
    assert.deepEqual(await endSession(first.client), { code: 143, signal: null });
    await exporting;

    const files = filesUnder(exports);
    assert.deepEqual(files.filter(isTemporary), []);
    const listed = JSON.parse(readFileSync(join(exports, '.kelto-export.json'), 'utf8')).files.map((file) => file.path);
    assert.deepEqual([...listed, '.kelto-export.json'].sort(), files);
    assert.equal(files.filter((file) => file.endsWith('03-calm.png')).length, 4);
    assert.ok(listed.includes('ios/ios.header/de-DE/header.png'));
    assert.ok(!files.some((file) => file.endsWith('.mp4')));

    const second = await connectClient();
    try {
      await call(second.client, 'slide_delete', { id: 'calm' });
      const [answer] = await call(second.client, 'export', { targets: ['play.phone', 'ios.iphone-6.9'] });
      // The four of calm, and the four of share, which moves up to third.
      assert.match(answer.text, / Removed 8 files an earlier export wrote that this one no longer produces\./);
      const after = filesUnder(exports);
      assert.deepEqual(after.filter((file) => /calm|04-share/.test(file)), []);
      assert.equal(after.filter((file) => file.endsWith('03-share.png')).length, 4);
      const relisted = JSON.parse(readFileSync(join(exports, '.kelto-export.json'), 'utf8')).files.map((file) => file.path);
      assert.deepEqual([...relisted, '.kelto-export.json'].sort(), after);
    } finally {
      await second.close();
    }
  } finally {
    rmSync(first.folder, { recursive: true, force: true });
  }
});
