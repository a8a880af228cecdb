import assert from 'node:assert/strict';
import { test } from 'node:test';

import { launchEditor, waitFor } from './editor.mjs';

const headline = 'slide:plan/headline';

test('a script shows a look, moves a text between the look and the base, and promotes it', async () => {
  const editor = await launchEditor();
  try {
    editor.act({ action: 'select-slide', slide: 'plan' });
    editor.act({ action: 'show-look', uid: 'warm' });
    const shown = await editor.reportUntil((report) => report.look === 'warm' && 'text' in report,
      'the look laid out', headline);
    assert.equal(shown.shared, 'all looks');

    editor.act({ action: 'look-only', uid: headline });
    assert.equal((await editor.report(headline)).shared, 'this look');
    editor.act({ action: 'use-base-text', uid: headline });
    assert.equal((await editor.report(headline)).shared, 'all looks');

    editor.act({ action: 'promote', uid: 'warm' });
    await waitFor(() => editor.project().theme.accent === '#FF6B2C',
      'project.json to have the warm look as its base');
    assert.ok(!editor.project().variants.some((look) => look.id === 'warm'));
    assert.equal((await editor.report()).look, '');
  } finally {
    await editor.close();
  }
});
