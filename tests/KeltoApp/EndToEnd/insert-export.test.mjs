import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';

import { folderState, launchEditor, pngFiles, waitFor, waitWhileMoving } from './editor.mjs';

test('a script inserts a component and exports every look', async () => {
  const editor = await launchEditor();
  try {
    editor.act({ action: 'select-slide', slide: 'home' });
    editor.act({ action: 'insert-component', type: 'rating', text: { 'en-US': 'Loved by 10k' } });
    const rating = await waitFor(() => editor.project().slides[0].elements
      ?.find((element) => element.component?.type === 'rating'), 'project.json to hold the rating');
    assert.equal(rating.component.title['en-US'] ?? rating.component.title, 'Loved by 10k');

    editor.act({ action: 'export-all' });
    const exports = join(editor.packageFolder, 'exports');
    const looks = join(exports, 'variants', 'warm');
    // The sample's videos make this export long, and on a loaded machine
    // longer still: it is given as long as its files keep coming and growing.
    await waitWhileMoving(() => pngFiles(looks).length > 0 && pngFiles(exports).length > pngFiles(looks).length,
      () => folderState(exports), 'PNG files in exports/ and exports/variants/warm/');
  } finally {
    await editor.close();
  }
});
