// The demo in headless Chromium: the page shows the default scene, a key
// turns the background off, a missing bitmap shows the start-up message, a
// frame drawn by the WebAssembly build is the desktop build's, bit for bit,
// and the rasterizer's vector path there matches its scalar reference.
//
// The page's frames follow the page's clock, so they are compared with the
// desktop build's captures on the pixels that stay the same across the
// animation (the gate, the background or the cleared screen, the floor):
// those must match exactly.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert');
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {startBrowser} = require('./browser.js');
const {readPng} = require('./png.js');

const kNativeBin = path.resolve(process.env.QUOREL_NATIVE_BIN || path.join(__dirname, '..', '..', 'build', 'bin'));
const kWork = fs.mkdtempSync(path.join(os.tmpdir(), 'quorel-web-test-'));
let browser;

before(async () => { browser = await startBrowser(); });
after(async () => {
  await browser.close();
  fs.rmSync(kWork, {recursive: true, force: true});
});

// The desktop build's frame: quorel-capture with the given arguments.
function nativeCapture(name, args) {
  const out = path.join(kWork, name + '.png');
  execFileSync(path.join(kNativeBin, 'quorel-capture'), ['--out', out, ...args], {cwd: kNativeBin, stdio: 'pipe'});
  return out;
}

// What the page may show with these keys pressed: per state of the welcome
// sign, the desktop's pixels and which of them stay the same while the
// objects move (frames and clocks spread over the animation).
const stillCache = new Map();
function stillPixels(keys) {
  if (stillCache.has(keys)) return stillCache.get(keys);
  const states = [];
  // The sign starts with its first picture and the first tick keeps it, so
  // ticks 0 and 2 give the two pictures.
  for (const ticks of [0, 2]) {
    const frames = [];
    for (const [n, clock] of [[1, 0], [45, 1500], [130, 5200], [260, 9900]]) {
      const args = ['--frames', String(n), '--clock-ms', String(clock), '--ticks', String(ticks)];
      if (keys) args.push('--keys', keys);
      frames.push(readPng(fs.readFileSync(nativeCapture(`still-${keys}-${ticks}-${n}`, args))));
    }
    const first = frames[0];
    const still = new Uint8Array(first.width * first.height);
    let count = 0;
    for (let i = 0; i < still.length; ++i) {
      const same = frames.every((f) => f.rgba.readUInt32LE(i * 4) === first.rgba.readUInt32LE(i * 4));
      still[i] = same ? 1 : 0;
      count += still[i];
    }
    states.push({reference: first, still, count});
  }
  stillCache.set(keys, states);
  return states;
}

// The share of still pixels the page's frame has exactly, for the sign
// state that fits it best.
function bestMatch(frame, states) {
  let best = 0;
  for (const s of states) {
    assert.strictEqual(frame.width, s.reference.width);
    assert.strictEqual(frame.height, s.reference.height);
    let equal = 0;
    for (let i = 0; i < s.still.length; ++i) {
      if (s.still[i] && frame.rgba.readUInt32LE(i * 4) === s.reference.rgba.readUInt32LE(i * 4)) ++equal;
    }
    best = Math.max(best, equal / s.count);
  }
  return best;
}

// A moving object may cover a few still pixels in the page's frame; a
// rasterizer or presentation fault changes most of them.
const kMinShare = 0.97;

async function runningDemo(query) {
  const tab = await browser.page('index.html' + (query || ''));
  await tab.waitFor('window.Module && Module.quorelPage.framesShown >= 20');
  return tab;
}

test('the page shows the default scene as the desktop build draws it', async () => {
  const tab = await runningDemo();
  const frame = await tab.canvasPixels();
  assert.strictEqual(frame.width, 792);
  assert.strictEqual(frame.height, 566);
  const share = bestMatch(frame, stillPixels(''));
  console.log(`still pixels matching: ${(share * 100).toFixed(2)} %`);
  assert.ok(share >= kMinShare, `only ${(share * 100).toFixed(2)} % of the still pixels match`);
  assert.strictEqual(await tab.evaluate('document.title'), 'RT417 Project Quorel Demo');
  // The frame above is what the rows put on the canvas add up to; in the
  // default scene only the moving parts change, so only their rows go there.
  const before = await tab.evaluate('[Module.quorelPage.framesShown, Module.quorelPage.rowsPut]');
  await tab.waitFor(`Module.quorelPage.framesShown >= ${before[0] + 30}`);
  const after = await tab.evaluate('[Module.quorelPage.framesShown, Module.quorelPage.rowsPut]');
  const rowsPerFrame = (after[1] - before[1]) / (after[0] - before[0]);
  console.log(`rows put on the canvas per frame: ${rowsPerFrame.toFixed(1)} of ${frame.height}`);
  assert.ok(rowsPerFrame > 0 && rowsPerFrame < frame.height / 2, `${rowsPerFrame} rows per frame`);
});

test('K turns the background off; the page keeps the keys from scrolling', async () => {
  const tab = await runningDemo();
  const withBackground = stillPixels('');
  const withoutBackground = stillPixels('K');
  await tab.press('KeyK');
  const shown = await tab.evaluate('Module.quorelPage.framesShown');
  await tab.waitFor(`Module.quorelPage.framesShown >= ${shown + 5}`);
  const frame = await tab.canvasPixels();
  const off = bestMatch(frame, withoutBackground);
  console.log(`still pixels matching without background: ${(off * 100).toFixed(2)} %, with: ${(bestMatch(frame, withBackground) * 100).toFixed(2)} %`);
  assert.ok(off >= kMinShare, `only ${(off * 100).toFixed(2)} % match the frame without background`);
  assert.ok(bestMatch(frame, withBackground) < 0.9, 'the background is still there');
  // Space and the arrows do not scroll a page that could scroll.
  await tab.evaluate("document.body.style.height = '5000px'");
  await tab.press('Space');
  await tab.press('ArrowDown');
  assert.strictEqual(await tab.evaluate('window.scrollY'), 0);
});

test('a missing bitmap shows the start-up message, and OK returns to the program', async () => {
  const tab = await browser.page('index.html?missing=Texture_Pillar.bmp');
  await tab.waitFor("Module.quorelPage.state === 'message'");
  const message = await tab.evaluate(`(() => {
    const d = document.querySelector('dialog.message');
    return {open: d.open, caption: d.querySelector('.message-caption').textContent,
            text: d.querySelector('.message-text').textContent,
            warning: !d.querySelector('.message-icon').hidden};
  })()`);
  assert.deepStrictEqual(message, {open: true, caption: 'Osterly - Error', text: "Couldn't load textures.",
                                   warning: true});
  await tab.screenshot(path.join(kWork, 'message.png'));
  // Enter presses the focused OK; start-up then ends the program.
  await tab.press('Enter');
  await tab.waitFor("Module.quorelPage.state === 'ended'");
  assert.strictEqual(await tab.evaluate("document.querySelector('dialog.message').open"), false);
});

test('a frame drawn by the WebAssembly build is the desktop build\'s, bit for bit', async () => {
  const cases = [
    ['--frames', '60', '--clock-ms', '1500'],
    ['--frames', '90', '--clock-ms', '2500', '--keys', 'F Z A T', '--ticks', '2'],
  ];
  for (const args of cases) {
    const native = fs.readFileSync(nativeCapture('exact', args));
    const query = ['--out', '/frame.png', ...args].map((a) => 'arg=' + encodeURIComponent(a)).join('&');
    const tab = await browser.page(`tool.html?program=quorel-capture&${query}`);
    await tab.waitFor('window.quorelTool && quorelTool.done');
    assert.strictEqual(await tab.evaluate('quorelTool.exitCode'), 0, await tab.evaluate('quorelTool.output'));
    const web = Buffer.from(await tab.evaluate("quorelTool.readFile('/frame.png')"), 'base64');
    assert.ok(web.equals(native), `the frame differs for ${args.join(' ')}`);
  }
});

test('the rasterizer\'s comparison tests pass in the page, through the WebAssembly SIMD path', async () => {
  const tab = await browser.page('tool.html?program=quorel-raster-tests');
  await tab.waitFor('window.quorelTool && quorelTool.done', 300000);
  const output = await tab.evaluate('quorelTool.output');
  assert.strictEqual(await tab.evaluate('quorelTool.exitCode'), 0, output);
  // A skip would mean the page has no vector path to compare.
  assert.doesNotMatch(output, /SKIPPED|[1-9]\d* skipped/, output);
  assert.match(output, /\[ {7}OK \] IsaEquivalence\.RandomTrianglesAndStatesMatch/, output);
  assert.match(output, /^[1-9]\d* passed, 0 failed, 0 skipped$/m, output);
});

test('isolated, the page draws with the threaded build on every core the browser reports; served plainly, on one thread', async () => {
  const tab = await runningDemo();
  const isolated = await tab.evaluate(`({isolated: crossOriginIsolated, threaded: typeof PThread !== 'undefined',
    cores: quorelThreads(), deviceThreads: ENV.QUOREL_DEVICE_THREADS,
    workers: typeof PThread !== 'undefined' ? PThread.runningWorkers.length : 0})`);
  console.log(`isolated: ${JSON.stringify(isolated)}`);
  assert.strictEqual(isolated.isolated, true);
  assert.strictEqual(isolated.threaded, true);
  assert.strictEqual(isolated.deviceThreads, String(isolated.cores));
  assert.strictEqual(isolated.workers, isolated.cores - 1);

  const plain = await startBrowser({isolate: false});
  try {
    const t = await plain.page('index.html');
    await t.waitFor('window.Module && Module.quorelPage.framesShown >= 20');
    assert.deepStrictEqual(await t.evaluate(`({isolated: crossOriginIsolated, threaded: typeof PThread !== 'undefined',
      deviceThreads: ENV.QUOREL_DEVICE_THREADS})`), {isolated: false, threaded: false, deviceThreads: '1'});
    const share = bestMatch(await t.canvasPixels(), stillPixels(''));
    assert.ok(share >= kMinShare, `only ${(share * 100).toFixed(2)} % of the still pixels match`);
  } finally {
    await plain.close();
  }
});
