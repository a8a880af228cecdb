import assert from 'node:assert/strict';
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
