import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { launchEditor, waitFor } from './editor.mjs';

const headline = 'slide:plan/headline';

test('a script edits a text of the current language, and the editor saves it', async () => {
  const editor = await launchEditor();
  try {
    editor.act({ action: 'select-slide', slide: 'plan' });
    const laidOut = await editor.reportUntil((report) => 'text' in report, 'the slide laid out', headline);
    assert.equal(laidOut.text, 'Plan the week\nin **minutes**');

    // Only the current language's entry counts; the German one is ignored.
    editor.act({ action: 'set-text', uid: headline, text: { 'de-DE': 'Nur Deutsch' } });
    editor.act({ action: 'set-text', uid: headline, text: { 'en-US': 'Plan the week ✓ 计划' } });
    const saved = await waitFor(() => {
      const slide = editor.project().slides.find((candidate) => candidate.id === 'plan');
      return slide.headline['en-US'] === 'Plan the week ✓ 计划' ? slide : null;
    }, 'project.json to hold the new headline');
    assert.equal(saved.headline['de-DE'], 'Plane die Woche\nin **Minuten**');
    assert.equal((await editor.report(headline)).text, 'Plan the week ✓ 计划');

    const windows = join(editor.shots, 'windows.txt');
    await waitFor(() => existsSync(windows) && readFileSync(windows, 'utf8').includes('project:'),
      'windows.txt to name the project window');
  } finally {
    await editor.close();
  }
});
