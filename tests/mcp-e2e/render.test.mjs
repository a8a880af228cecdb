import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { ImageContentSchema } from '@modelcontextprotocol/sdk/types.js';

import { connectClient } from './client.mjs';

// The bytes every whole PNG begins and ends with: the signature, and the
// IEND chunk with its checksum.
const pngSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const pngEnd = Buffer.from([0, 0, 0, 0, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82]);

function assertWholePNG(file) {
  const bytes = readFileSync(file);
  assert.ok(bytes.subarray(0, 8).equals(pngSignature), `${file} does not start as a PNG`);
  assert.ok(bytes.subarray(-12).equals(pngEnd), `${file} does not end as a PNG`);
}

// A rendering tool's answer: a preview the client accepts as an image
// item, holding a JPEG, then its report.
function previewAndReport(content) {
  assert.equal(content.length, 2);
  const image = ImageContentSchema.parse(content[0]);
  assert.equal(image.mimeType, 'image/jpeg');
  const jpeg = Buffer.from(image.data, 'base64');
  assert.deepEqual([...jpeg.subarray(0, 2)], [0xff, 0xd8]);
  assert.equal(content[1].type, 'text');
  return JSON.parse(content[1].text);
}

test('an agent renders, judges, lints and exports a set it made', async () => {
  const { client, folder, close } = await connectClient();
  try {
    const project = join(folder, 'Jobs.kelto');
    const call = async (name, args) => {
      const result = await client.callTool({ name, arguments: { project, ...args } });
      assert.equal(result.isError, false, `${name}: ${result.content[0]?.text}`);
      return result.content;
    };

    await call('project_create', { app_name: 'Jobs' });
    await call('slide_upsert', { slide: { id: 'today', headline: 'Plan **today**' } });
    await call('slide_upsert', { slide: { id: 'week', headline: 'See the week' } });

    const slide = previewAndReport(await call('render_slide', { slide: 'today' }));
    assert.equal(slide.file, join(project, 'renders', 'today__ios.iphone-6.9__en-US.png'));
    assertWholePNG(slide.file);
    assert.ok(Array.isArray(slide.report.issues));

    // Two renders of one file at once: each writes whole and the last wins.
    const both = await Promise.all([1, 2].map(() => client.callTool({
      name: 'render_slide', arguments: { project, slide: 'week', preview_size: 300 },
    })));
    for (const result of both) {
      assert.equal(result.isError, false, result.content[0]?.text);
    }
    const files = both.map((result) => previewAndReport(result.content).file);
    assert.equal(files[0], files[1]);
    assertWholePNG(files[0]);

    const overview = await call('render_overview', {});
    ImageContentSchema.parse(overview[0]);
    assert.ok(overview[1].text.startsWith('Story (en-US):\n'));
    assert.ok(Array.isArray(JSON.parse(overview[2].text)));

    const [spreadSaved] = await call('spread_upsert', { spread: { id: 'run', slides: ['today', 'week'] } });
    assert.equal(spreadSaved.text, 'Saved spread run across today \u2192 week. Check it with render_spread.');
    const spread = previewAndReport(await call('render_spread', { spread: 'run' }));
    assert.equal(spread.file, join(project, 'renders', 'spread-run__ios.iphone-6.9__en-US.png'));
    assert.deepEqual(spread.slides, ['today', 'week']);
    assertWholePNG(spread.file);

    const [creativeSaved] = await call('creative_upsert', {
      creative: {
        id: 'header', canvas: 'ios.header', headline: 'Small steps',
        motion: { duration: 0.2, fps: 30, scenes: [{ duration: 0.1 }, { duration: 0.1 }] },
      },
    });
    assert.ok(creativeSaved.text.startsWith('Saved header. Creatives: header (ios.header).'));
    const frame = previewAndReport(await call('render_creative', { creative: 'header', time: 0.1 }));
    assert.equal(frame.file, join(project, 'renders', 'header__ios.header__en-US__00.10s.png'));
    assert.equal(frame.size, '3840\u00d71646');
    assert.deepEqual(frame.scenes, [{ from: 0, to: 0.1 }, { from: 0.1, to: 0.2 }]);
    assertWholePNG(frame.file);
    const strip = await client.callTool({
      name: 'render_creative', arguments: { project, creative: 'header', filmstrip: true, frames: 65 },
    });
    assert.equal(strip.isError, true);
    assert.deepEqual(strip.content, [{ type: 'text', text: 'render_creative: frames is invalid: at most 64.' }]);

    const [linted, lintIssues] = await call('lint', {});
    assert.match(linted.text, /^(No issues\.|\d+ issue\(s\)\.)$/);
    assert.ok(Array.isArray(JSON.parse(lintIssues.text)));

    const [exported] = await call('export', {});
    assert.match(exported.text, new RegExp(`^Wrote \\d+ files to ${join(project, 'exports')}\\.`));
    assert.ok(existsSync(join(project, 'exports')));
  } finally {
    await close();
  }
});
