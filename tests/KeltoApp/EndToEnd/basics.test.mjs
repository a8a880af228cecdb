import assert from 'node:assert/strict';
import { test } from 'node:test';

import { launchEditor } from './editor.mjs';

test('a script selects a slide, switches the view and zooms', async () => {
  const editor = await launchEditor();
  try {
    editor.act({ action: 'select-slide', slide: 'plan' });
    const first = await editor.report();
    assert.deepEqual(Object.keys(first), ['focus', 'look', 'mode', 'zoom']);
    assert.equal(first.mode, 'slide');
    assert.match(first.zoom, /^\d+\.\d\d$/);

    editor.act({ action: 'mode', type: 'overview' });
    assert.equal((await editor.report()).mode, 'overview');
    editor.act({ action: 'mode' });
    assert.equal((await editor.report()).mode, 'slide');

    editor.act({ action: 'zoom', scale: 2 });
    assert.equal((await editor.report()).zoom, '2.00');
    editor.act({ action: 'zoom', type: 'in' });
    assert.ok(Number((await editor.report()).zoom) > 2);
    editor.act({ action: 'zoom', type: 'out' });
    assert.equal((await editor.report()).zoom, '2.00');
    editor.act({ action: 'zoom', type: 'fit' });
    assert.notEqual((await editor.report()).zoom, '2.00');
  } finally {
    await editor.close();
  }
});
