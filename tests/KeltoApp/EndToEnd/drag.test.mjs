import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { test } from 'node:test';

import { demoSize, launchEditor, pngSummary, waitFor } from './editor.mjs';

const device = 'slide:home/device';

// The device's hand placement on whichever target the editor edits.
function devicePlacement(project) {
  const home = project.slides.find((slide) => slide.id === 'home');
  const placements = Object.values(home.overrides ?? {})
    .map((override) => override.placements?.device)
    .filter(Boolean);
  return placements.length === 1 ? placements[0] : null;
}

test('a scripted drag glides the device to its place and saves one placement', async () => {
  const editor = await launchEditor();
  try {
    editor.act({ action: 'select-slide', slide: 'home' });
    // A drag needs the board on the canvas: the model has laid it out first.
    const laidOut = await editor.reportUntil((report) => 'shared' in report, 'the slide laid out', device);
    assert.equal(laidOut.mode, 'slide');
    editor.act({ action: 'drag', uid: device, to: [0.5, 0.55], seconds: 0.5 });

    const placed = await waitFor(() => devicePlacement(editor.project()),
      'project.json to hold the device placement');
    // Snapping may hold the centre up to 6 points off the target.
    assert.ok(Math.abs(placed.x - 0.5) < 0.02, `x ${placed.x}`);
    assert.ok(Math.abs(placed.y - 0.55) < 0.02, `y ${placed.y}`);
    assert.ok(placed.width > 0);

    const report = await editor.report(device);
    assert.equal(report.mode, 'slide');
    assert.equal(report.look, '');

    // The run commits once: the placement stays as it was saved.
    await sleep(1000);
    assert.deepEqual(devicePlacement(editor.project()), placed);

    const shot = await waitFor(() => {
      const name = existsSync(editor.shots)
        && readdirSync(editor.shots).filter((file) => /^\d+-project:.*\.png$/.test(file)).sort().at(-1);
      return name ? join(editor.shots, name) : null;
    }, 'a snapshot of the project window');
    const picture = pngSummary(shot);
    assert.equal(picture.width, demoSize.width);
    assert.equal(picture.height, demoSize.height);
    // Kept beside the test's build for a person to look at.
    copyFileSync(shot, join(process.cwd(), 'editor-drag-window.png'));
  } finally {
    await editor.close();
  }
});
