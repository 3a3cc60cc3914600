// Opens report.html in headless Chromium, as a person would, and checks it:
// no error on the console (page errors, console.error, the browser's own error
// log), every 3D view shown, and a screenshot of each view that is not blank.
//   node report-check.mjs CHROMIUM REPORT.html SCREENSHOT-FOLDER
// Chromium is driven through its DevTools protocol on a pipe (file
// descriptors 3 and 4), so no network port and no package are needed.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { inflateSync } from 'node:zlib';

const [chromium, report, shots] = process.argv.slice(2);
const profile = mkdtempSync(join(tmpdir(), 'zembrin-report-chromium-'));
const browser = spawn(chromium, [
  '--headless', '--no-sandbox', '--disable-gpu', '--enable-unsafe-swiftshader', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  `--user-data-dir=${profile}`, '--remote-debugging-pipe', '--window-size=1200,1600', 'about:blank',
], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
let browserLog = '';
browser.stderr.on('data', (chunk) => { browserLog += chunk; });

const errors = [];
let nextId = 1;
const pending = new Map();
let received = Buffer.alloc(0);
browser.stdio[4].on('data', (chunk) => {
  received = Buffer.concat([received, chunk]);
  for (let end = received.indexOf(0); end >= 0; end = received.indexOf(0)) {
    const message = JSON.parse(received.subarray(0, end).toString());
    received = received.subarray(end + 1);
    if (message.id && pending.has(message.id)) {
      const { resolve: done, reject } = pending.get(message.id);
      pending.delete(message.id);
      message.error ? reject(new Error(JSON.stringify(message.error))) : done(message.result);
    } else {
      note(message);
    }
  }
});

function send(method, params = {}, sessionId = undefined) {
  const id = nextId++;
  browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  return new Promise((done, reject) => pending.set(id, { resolve: done, reject }));
}

function note(message) {
  const p = message.params || {};
  if (message.method === 'Runtime.exceptionThrown') {
    errors.push('exception: ' + (p.exceptionDetails.exception?.description || p.exceptionDetails.text));
  } else if (message.method === 'Runtime.consoleAPICalled' && (p.type === 'error' || p.type === 'assert')) {
    errors.push('console.' + p.type + ': ' + p.args.map((a) => a.value ?? a.description).join(' '));
  } else if (message.method === 'Log.entryAdded' && p.entry.level === 'error') {
    errors.push('browser: ' + p.entry.text + (p.entry.url ? ' (' + p.entry.url + ')' : ''));
  }
}

/// The RGBA pixels of a PNG (8 bits per channel, RGB or RGBA, as Chromium writes them).
function decodePng(png) {
  let offset = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('ascii', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0) throw new Error('unexpected PNG layout');
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const value = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const paeth = () => {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      };
      const predictor = [0, a, b, (a + b) >> 1, paeth()][filter];
      pixels[y * stride + x] = (value + predictor) & 255;
    }
  }
  return { width, height, channels, pixels };
}

/// Share of pixels that differ from the view's background, and how many
/// distinct colours the picture has.
function inspect(image) {
  let drawn = 0;
  const colours = new Set();
  for (let i = 0; i < image.pixels.length; i += image.channels) {
    const [r, g, b] = [image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]];
    colours.add((r << 16) | (g << 8) | b);
    if (Math.abs(r - 0xf4) + Math.abs(g - 0xf4) + Math.abs(b - 0xf4) > 24) ++drawn;
  }
  return { drawn: drawn / (image.width * image.height), colours: colours.size };
}

const failures = [];
const timer = setTimeout(() => { console.error('timed out\n' + browserLog); browser.kill(); process.exit(1); }, 120000);
try {
  const { targetInfos } = await send('Target.getTargets');
  const page = targetInfos.find((t) => t.type === 'page');
  const { sessionId } = await send('Target.attachToTarget', { targetId: page.targetId, flatten: true });
  for (const domain of ['Runtime', 'Log', 'Page']) await send(domain + '.enable', {}, sessionId);
  await send('Page.navigate', { url: pathToFileURL(resolve(report)).href }, sessionId);
  let views = '';
  for (let i = 0; i < 600 && views === ''; ++i) {
    await new Promise((done) => setTimeout(done, 100));
    const { result } = await send('Runtime.evaluate', { expression: 'document.body ? (document.body.dataset.views || "") : ""' }, sessionId);
    views = result.value;
  }
  const { result } = await send('Runtime.evaluate', {
    expression: 'JSON.stringify([...document.querySelectorAll("canvas[data-figure]")].map(c => { const r = c.getBoundingClientRect(); return {id: c.dataset.figure, x: r.x + scrollX, y: r.y + scrollY, width: r.width, height: r.height}; }))',
  }, sessionId);
  const canvases = JSON.parse(result.value);
  const ellipse = await send('Runtime.evaluate', { expression: 'document.querySelectorAll("#scatter .coverage").length' }, sessionId);
  console.log(`views shown: ${views}, canvases: ${canvases.length}, coverage ellipse: ${ellipse.result.value}`);
  if (views !== String(canvases.length) || canvases.length === 0) failures.push(`the page showed ${views || 'no'} of ${canvases.length} views`);
  if (ellipse.result.value !== 1) failures.push('the scatter has no coverage ellipse');
  for (const canvas of canvases) {
    const shot = await send('Page.captureScreenshot', {
      format: 'png', captureBeyondViewport: true, clip: { ...canvas, scale: 1 },
    }, sessionId);
    const png = Buffer.from(shot.data, 'base64');
    writeFileSync(join(shots, `view-${canvas.id}.png`), png);
    const { drawn, colours } = inspect(decodePng(png));
    console.log(`${canvas.id}: ${(100 * drawn).toFixed(1)} % drawn, ${colours} colours`);
    if (drawn < 0.03 || colours < 50) failures.push(`the 3D view of ${canvas.id} is blank`);
  }
  const whole = await send('Page.captureScreenshot', { format: 'png' }, sessionId);
  writeFileSync(join(shots, 'report.png'), Buffer.from(whole.data, 'base64'));
} catch (error) {
  failures.push(String(error));
} finally {
  clearTimeout(timer);
  // The profile folder is removed once the browser has let go of it.
  const exited = new Promise((done) => browser.once('exit', done));
  browser.kill();
  await exited;
  // Its helper processes may still write there a moment after it ended.
  try {
    rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  } catch (error) {
    console.log(`note: the profile ${profile} could not be removed: ${error.message}`);
  }
}
for (const error of errors) console.error('console error: ' + error);
for (const failure of failures) console.error('FAILED: ' + failure);
const ok = errors.length === 0 && failures.length === 0;
console.log(ok ? 'report ok' : 'report FAILED');
process.exit(ok ? 0 : 1);
