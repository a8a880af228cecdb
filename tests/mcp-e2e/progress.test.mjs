import assert from 'node:assert/strict';
import { test } from 'node:test';

import { connectClient } from './client.mjs';

// An export long enough to time out an agent that hears nothing tells the
// client how far it has come, file by file, before it answers.
test('an export reports each file to the client before it answers', async () => {
  const { client, folder, close } = await connectClient();
  try {
    const project = `${folder}/Steps.kelto`;
    const call = async (name, args) => {
      const result = await client.callTool({ name, arguments: { project, ...args } });
      assert.equal(result.isError, false, `${name}: ${result.content[0]?.text}`);
      return result.content;
    };
    await call('project_create', { app_name: 'Steps', locales: ['en-US', 'de-DE'], targets: ['play.phone'] });
    for (const id of ['hero', 'plan', 'share']) {
      await call('slide_upsert', { slide: { id, headline: `The ${id}` } });
    }

    const reports = [];
    let answered = false;
    const result = await client.callTool(
      { name: 'export', arguments: { project } },
      undefined,
      {
        onprogress: (progress) => {
          assert.equal(answered, false, 'progress after the answer');
          reports.push(progress);
        },
      },
    );
    answered = true;
    assert.equal(result.isError, false, result.content[0]?.text);
    assert.match(result.content[0].text, /^Wrote 6 files to /);

    assert.equal(reports.length, 6);
    reports.forEach((report, index) => {
      assert.equal(report.progress, index + 1);
      assert.equal(report.total, 6);
      assert.match(report.message, /^(hero|plan|share) · play\.phone · (en-US|de-DE)$/);
    });
    assert.equal(new Set(reports.map((report) => report.message)).size, 6);
  } finally {
    await close();
  }
});
