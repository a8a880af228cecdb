import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

import { connectClient, registryOrder } from './client.mjs';

const screen = fileURLToPath(new URL('../../examples/Sample.kelto/captures/en-US/home.png', import.meta.url));

// An Android SDK whose adb sees one emulator of the AVD Pixel_9 showing the
// sample's capture; every other command of adb succeeds.
function stubSdk() {
  const sdk = mkdtempSync(join(tmpdir(), 'kelto-sdk-'));
  mkdirSync(join(sdk, 'platform-tools'));
  const quoted = (text) => `'${text.replaceAll("'", "'\\''")}'`;
  writeFileSync(join(sdk, 'platform-tools', 'adb'), [
    '#!/bin/sh',
    'case "$*" in',
    "'devices -l') printf 'List of devices attached\\nemulator-5554 device model:sdk_gphone64 transport_id:1\\n' ;;",
    "'-s emulator-5554 emu avd name') printf 'Pixel_9\\r\\nOK\\r\\n' ;;",
    `'-s emulator-5554 exec-out screencap -p') cat ${quoted(screen)} ;;`,
    'esac',
    '',
  ].join('\n'), { mode: 0o755 });
  return sdk;
}

test('an agent lists devices, captures a screen and renders an added asset', async () => {
  const sdk = stubSdk();
  const { client, folder, close } = await connectClient({ env: { ANDROID_HOME: sdk } });
  try {
    const project = join(folder, 'store', 'Jobs.kelto');
    // Every tool here works on the package but devices_list, which takes no
    // argument and would refuse one.
    const call = async (name, args) => {
      const sent = name === 'devices_list' ? args : { project, ...args };
      const result = await client.callTool({ name, arguments: sent });
      assert.equal(result.isError, false, `${name}: ${result.content[0]?.text}`);
      return result.content;
    };
    await call('project_create', { app_name: 'Jobs' });

    const [listing] = await call('devices_list', {});
    const devices = JSON.parse(listing.text);
    if (!existsSync('/usr/bin/xcrun')) {
      assert.equal(devices.simulatorError, "Couldn't run /usr/bin/xcrun: No such file or directory");
    }
    assert.deepEqual(devices.android, [
      { serial: 'emulator-5554', state: 'device', model: 'sdk gphone64', avd: 'Pixel_9' },
    ]);
    assert.equal(devices.androidError, undefined);
    assert.ok(devices.frames.some((frame) => frame.id === 'iphone-17-pro-max' && frame.screen === '1320x2868'));

    const [preview, saved] = await call('capture_screenshot', { name: 'today', platform: 'android' });
    assert.equal(preview.type, 'image');
    assert.equal(preview.mimeType, 'image/jpeg');
    assert.ok(saved.text.startsWith('Saved captures/en-US/today.png (1320×2868). Frame match: '), saved.text);
    assert.ok(existsSync(join(project, 'captures', 'en-US', 'today.png')));

    const [added] = await call('asset_add', {
      name: 'logo.svg',
      svg: '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40"><rect width="120" height="40" fill="#F60"/></svg>',
    });
    assert.equal(added.text, 'Saved assets/logo.svg (120×40, vector). Use "image": "assets/logo.svg" in an image element.');
    await call('slide_upsert', {
      slide: { id: 'brand', headline: 'Brand', elements: [{ id: 'logo', kind: 'image', image: 'assets/logo.svg' }] },
    });
    const [rendered, report] = await call('render_slide', { slide: 'brand' });
    assert.equal(rendered.type, 'image');
    assert.ok(existsSync(JSON.parse(report.text).file));
  } finally {
    await close();
    rmSync(sdk, { recursive: true, force: true });
  }
});

test('tools/list gives every tool in the registry order with its annotations', async () => {
  const { client, close } = await connectClient();
  try {
    const { tools } = await client.listTools();
    const names = tools.map((tool) => tool.name);
    assert.deepEqual(names, registryOrder);
    const readOnly = new Set([
      'project_get', 'render_slide', 'render_overview', 'render_spread', 'render_creative', 'devices_list', 'lint',
    ]);
    const destructive = new Set(['slide_delete', 'spread_delete', 'creative_delete', 'variant_delete']);
    for (const tool of tools) {
      const expected = readOnly.has(tool.name) ? { readOnlyHint: true }
        : destructive.has(tool.name) ? { destructiveHint: true } : undefined;
      assert.deepEqual(tool.annotations, expected, tool.name);
    }
  } finally {
    await close();
  }
});
