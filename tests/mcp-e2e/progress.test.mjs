import assert from 'node:assert/strict';
import { test } from 'node:test';

import { connectClient } from './client.mjs';

// An export long enough to time out an agent that hears nothing tells the
// client how far it has come, file by file, before it answers.
test('an export reports each file to the client before it answers', async () => {
  const { client, folder, received, close } = await connectClient();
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

    const delivered = [];
    let answered = false;
    const result = await client.callTool(
      { name: 'export', arguments: { project } },
      undefined,
      {
        onprogress: (progress) => {
          assert.equal(answered, false, 'progress after the answer');
          delivered.push(progress);
        },
      },
    );
    answered = true;
    assert.equal(result.isError, false, result.content[0]?.text);
    assert.match(result.content[0].text, /^Wrote 6 files to /);

    // What the server wrote: every report of the call, in order, before its answer.
    const answerAt = received.findIndex((message) => message.result?.content?.[0]?.text === result.content[0].text);
    assert.notEqual(answerAt, -1, 'the answer was not seen on the wire');
    const token = received[answerAt].id;
    const reportsOf = (messages) => messages
      .filter((message) => message.method === 'notifications/progress' && message.params.progressToken === token)
      .map((message) => message.params);
    assert.deepEqual(reportsOf(received.slice(answerAt + 1)), [], 'progress after the answer');
    const written = reportsOf(received.slice(0, answerAt));
    assert.equal(written.length, 6);
    written.forEach((report, index) => {
      assert.equal(report.progress, index + 1);
      assert.equal(report.total, 6);
      assert.match(report.message, /^(hero|plan|share) · play\.phone · (en-US|de-DE)$/);
    });
    assert.equal(new Set(written.map((report) => report.message)).size, 6);

    // What the SDK delivers: some of those reports, in their order. Reports
    // that arrive in one read with the answer are dropped, so on a loaded
    // machine even none may reach the handler.
    assert.ok(delivered.length <= written.length);
    delivered.forEach((report, index) => {
      if (index > 0) {
        assert.ok(report.progress > delivered[index - 1].progress, 'progress delivered out of order');
      }
      assert.ok(written.some((sent) => sent.progress === report.progress && sent.message === report.message));
    });
  } finally {
    await close();
  }
});
