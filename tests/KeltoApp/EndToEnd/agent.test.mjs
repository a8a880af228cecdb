// Runs under a real X server (xvfb-run), where the window is drawn as a
// user sees it.
import assert from 'node:assert/strict';
import { appendFileSync, existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { connectClient } from '../../mcp-e2e/client.mjs';
import { demoSize, launchEditor, pngSummary, waitFor } from './editor.mjs';

const headline = 'slide:plan/headline';

function logActivity(editor, event) {
  const line = { id: 'e2e-call', time: Date.now() / 1000, agent: 'Claude', tool: 'slide_upsert', ...event };
  appendFileSync(join(editor.packageFolder, '.activity.jsonl'), `${JSON.stringify(line)}\n`);
}

test('the editor follows an agent that rewrites a slide', async () => {
  const editor = await launchEditor({ display: 'xcb' });
  const agent = await connectClient();
  try {
    editor.act({ action: 'select-slide', slide: 'home' });
    editor.act({ action: 'mode', type: 'overview' });
    assert.equal((await editor.report()).mode, 'overview');

    logActivity(editor, { phase: 'started', summary: 'Rewriting plan', slide: 'plan' });
    await editor.reportUntil((report) => report.mode === 'slide', 'the editor to follow the agent');

    // The agent writes project.json as agents do: through the MCP server,
    // which takes the package's lock.
    const plan = editor.project().slides.find((slide) => slide.id === 'plan');
    const rewritten = { ...plan, headline: { ...plan.headline, 'en-US': 'Planned by the agent' } };
    await agent.client.callTool({
      name: 'slide_upsert', arguments: { project: editor.packageFolder, slide: rewritten },
    });
    logActivity(editor, { phase: 'finished', summary: 'Rewrote plan', slide: 'plan' });
    await editor.reportUntil((report) => report.text === 'Planned by the agent',
      "the agent's headline in the editor", headline);

    const picture = await waitFor(() => {
      const name = existsSync(editor.shots) && readdirSync(editor.shots).find((file) => /^\d+-project:.*\.png$/.test(file));
      return name ? pngSummary(join(editor.shots, name)) : null;
    }, 'a snapshot of the project window');
    assert.equal(picture.width, demoSize.width);
    assert.equal(picture.height, demoSize.height);
    assert.ok(picture.manyColours, 'the window is not one flat colour');
  } finally {
    await agent.close();
    await editor.close();
  }
});
