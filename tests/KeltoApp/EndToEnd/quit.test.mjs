import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { launchEditor } from './editor.mjs';

const headline = 'slide:plan/headline';

function savedHeadline(editor) {
  return editor.project().slides.find((slide) => slide.id === 'plan').headline['en-US'];
}

// A logout sends SIGTERM, Ctrl+C in a terminal SIGINT: either must quit as
// Quit does, writing the edit that still waits for its save.
for (const signal of ['SIGTERM', 'SIGINT']) {
  test(`${signal} just after an edit quits cleanly with the edit saved`, async () => {
    const editor = await launchEditor();
    try {
      editor.act({ action: 'select-slide', slide: 'plan' });
      await editor.reportUntil((report) => 'text' in report, 'the slide laid out', headline);

      // The signal must come before the save: an edit that was saved first
      // shows nothing, so edit again.
      let text = null;
      for (let attempt = 1; attempt <= 10 && text === null; attempt += 1) {
        const candidate = `Quit with edit ${attempt}`;
        editor.act({ action: 'set-text', uid: headline, text: { 'en-US': candidate } });
        const report = await editor.report(headline, { every: 2 });
        assert.equal(report.text, candidate);
        if (savedHeadline(editor) !== candidate) {
          text = candidate;
        }
      }
      assert.ok(text, 'every edit was saved before the signal could be sent');

      const ended = await editor.signal(signal);
      assert.deepEqual(ended, { code: 0, signal: null });
      assert.equal(savedHeadline(editor), text);
    } finally {
      await editor.close();
    }
  });
}

// A quit by signal asks no one, so an edit no save can write is lost: the
// editor names the package and the reason on standard error and exits with
// a failure, for the session's journal and the script that sent the signal.
// A project.json that does not decode stops every save, also one made with
// the rights to write anywhere.
test('SIGTERM with an edit no save could write names the package and fails', async () => {
  const editor = await launchEditor();
  try {
    editor.act({ action: 'select-slide', slide: 'plan' });
    await editor.reportUntil((report) => 'text' in report, 'the slide laid out', headline);
    const projectFile = join(editor.packageFolder, 'project.json');
    writeFileSync(projectFile, '{ broken');
    const text = 'Never written';
    editor.act({ action: 'set-text', uid: headline, text: { 'en-US': text } });
    const report = await editor.report(headline, { every: 2 });
    assert.equal(report.text, text);

    const ended = await editor.signal('SIGTERM');
    assert.equal(ended.signal, null);
    assert.notEqual(ended.code, 0);
    const lines = editor.errors().split('\n').filter((line) => line.includes('were not saved'));
    assert.equal(lines.length, 1, editor.errors());
    assert.match(lines[0], /Sample\.kelto were not saved: \S/);
    assert.equal(readFileSync(projectFile, 'utf8'), '{ broken');
  } finally {
    await editor.close();
  }
});
