// Drives a real kelto-editor in demo mode as a script does: it appends
// actions to the package's .demo-actions.jsonl and reads the editor's
// answers from .demo-report.json, its snapshots and the package itself.
import { spawn } from 'node:child_process';
import {
  appendFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync,
  statSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { inflateSync } from 'node:zlib';

const editorProgram = process.env.KELTO_EDITOR;
if (!editorProgram) {
  throw new Error('KELTO_EDITOR must name the kelto-editor program.');
}
export const samplePackage = process.env.KELTO_SAMPLE_PACKAGE;

export const demoSize = { width: 1280, height: 800 };

// Every wait is bounded so that a broken editor fails the test with what it
// was waiting for; the bound is one no load of the machine reaches (sanitiser
// builds on two cores, CI beside other work) and says nothing about speed.
// `every` is the milliseconds between two checks.
export async function waitFor(check, what, { seconds = 600, every = 50 } = {}) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) {
      return value;
    }
    if (Date.now() > end) {
      throw new Error(`gave up after ${seconds} s waiting for ${what}`);
    }
    await sleep(every);
  }
}

// Waits for `check` as long as `progress` keeps changing. A long job, such
// as an export with videos on a loaded machine, may take any time; one whose
// progress stands still for `idleSeconds` has hung, and the test fails with
// what it was waiting for.
export async function waitWhileMoving(check, progress, what, { idleSeconds = 120, every = 200 } = {}) {
  let seen = progress();
  let end = Date.now() + idleSeconds * 1000;
  for (;;) {
    const value = await check();
    if (value) {
      return value;
    }
    const now = progress();
    if (now !== seen) {
      seen = now;
      end = Date.now() + idleSeconds * 1000;
    } else if (Date.now() > end) {
      throw new Error(`gave up waiting for ${what}: nothing moved for ${idleSeconds} s`);
    }
    await sleep(every);
  }
}

// Every file under `folder` with its size, temporary files included, as one
// string that changes whenever a file is added, removed or grows.
export function folderState(folder) {
  if (!existsSync(folder)) {
    return '';
  }
  return readdirSync(folder, { recursive: true })
    .sort()
    .map((name) => {
      try {
        return `${name}:${statSync(join(folder, name)).size}`;
      } catch {
        return `${name}:gone`;
      }
    })
    .join('\n');
}

export function readJSON(path) {
  return JSON.parse(readFileSync(path, 'utf8'));
}

// Launches the editor on a copy of `source` in a folder of its own, with
// HOME and the XDG folders there too, so that nothing of the user's is read
// or written. `display` "offscreen" needs no X server; "xcb" needs one
// (the test runs under xvfb-run).
export async function launchEditor({ source = samplePackage, display = 'offscreen' } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'kelto-editor-e2e-'));
  const packageFolder = join(folder, 'Sample.kelto');
  cpSync(source, packageFolder, { recursive: true });
  const runtime = join(folder, 'runtime');
  for (const name of ['home', 'config', 'cache', 'runtime']) {
    mkdirSync(join(folder, name), { mode: 0o700 });
  }
  const actions = join(packageFolder, '.demo-actions.jsonl');
  const report = join(packageFolder, '.demo-report.json');
  const shots = join(folder, 'shots');
  // The driver deletes the actions file when it starts: once this line is
  // gone, the editor's window is up and listening.
  writeFileSync(actions, '{"action":"sentinel"}\n');

  const child = spawn(editorProgram, [packageFolder], {
    env: {
      ...process.env,
      QT_QPA_PLATFORM: display,
      KELTO_DEMO_WINDOW: `${demoSize.width}x${demoSize.height}`,
      KELTO_SNAPSHOT: shots,
      KELTO_SNAPSHOT_INTERVAL: '0.5',
      HOME: join(folder, 'home'),
      XDG_CONFIG_HOME: join(folder, 'config'),
      XDG_CACHE_HOME: join(folder, 'cache'),
      XDG_RUNTIME_DIR: runtime,
    },
    stdio: ['ignore', 'inherit', 'pipe'],
  });
  // Standard error is kept for the test and passed on as it comes.
  let errors = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    errors += chunk;
    process.stderr.write(chunk);
  });
  let exited = null;
  child.on('exit', (code, signal) => { exited = { code, signal }; });

  const editor = {
    folder,
    packageFolder,
    shots,
    act(action) {
      appendFileSync(actions, `${JSON.stringify(action)}\n`);
    },
    async report(uid, { every } = {}) {
      rmSync(report, { force: true });
      editor.act(uid === undefined ? { action: 'report' } : { action: 'report', uid });
      await waitFor(() => existsSync(report) || editor.failIfGone(), 'the report', { every });
      return readJSON(report);
    },
    // Asks for reports until one satisfies `check`: the editor takes a few
    // frames to lay out, save or follow the package.
    async reportUntil(check, what, uid) {
      return waitFor(async () => {
        const answer = await editor.report(uid);
        return check(answer) ? answer : null;
      }, what);
    },
    project() {
      return readJSON(join(packageFolder, 'project.json'));
    },
    // What the editor wrote to standard error so far.
    errors() {
      return errors;
    },
    failIfGone() {
      if (exited) {
        throw new Error(`kelto-editor ended early (${exited.code ?? exited.signal})`);
      }
      return false;
    },
    // Sends `signal` to the editor and waits for it to end: its exit code,
    // or the signal that ended it.
    async signal(signal) {
      child.kill(signal);
      return waitFor(() => exited, `kelto-editor to end after ${signal}`);
    },
    // Ends the editor by its own process id: asks first, then insists.
    async close() {
      if (!exited) {
        child.kill('SIGTERM');
        try {
          await waitFor(() => exited, 'kelto-editor to end', { seconds: 20 });
        } catch {
          child.kill('SIGKILL');
          await waitFor(() => exited, 'kelto-editor to be killed');
        }
      }
      rmSync(folder, { recursive: true, force: true });
    },
  };
  try {
    await waitFor(() => !existsSync(actions) || editor.failIfGone(), 'the demo driver to start');
  } catch (error) {
    await editor.close();
    throw error;
  }
  return editor;
}

// The PNG files under `folder`, at any depth.
export function pngFiles(folder) {
  if (!existsSync(folder)) {
    return [];
  }
  return readdirSync(folder, { recursive: true }).filter((name) => name.endsWith('.png'));
}

// Width, height and whether more than one colour shows, read from an 8-bit
// RGB or RGBA PNG without an image library.
export function pngSummary(path) {
  const bytes = readFileSync(path);
  let offset = 8;
  let header = null;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = {
        width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9],
      };
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  if (!header || header.depth !== 8 || (header.colour !== 2 && header.colour !== 6)) {
    throw new Error(`${path}: not an 8-bit RGB or RGBA PNG`);
  }
  const channels = header.colour === 6 ? 4 : 3;
  const stride = header.width * channels;
  const raw = inflateSync(Buffer.concat(data));
  const colours = new Set();
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < header.height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x += 1) {
      const left = x >= channels ? row[x - channels] : 0;
      const up = previous[x];
      const upLeft = x >= channels ? previous[x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const estimate = left + up - upLeft;
        const [a, b, c] = [Math.abs(estimate - left), Math.abs(estimate - up), Math.abs(estimate - upLeft)];
        predicted = a <= b && a <= c ? left : b <= c ? up : upLeft;
      }
      row[x] = (row[x] + predicted) & 0xff;
    }
    for (let x = 0; x < stride && colours.size < 2; x += channels) {
      colours.add(row.toString('hex', x, x + channels));
    }
    previous = row;
  }
  return { width: header.width, height: header.height, manyColours: colours.size > 1 };
}
