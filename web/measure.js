// What the demo's page costs the browser, against two reference pages
// measured the same way in the same run: one that only counts animation
// frames (the floor), one that puts a whole 792x566 frame on a canvas every
// frame. For each page, in a fresh headless Chromium:
//   cpu/frame   CPU time of all the browser's processes (its process group,
//               from /proc) per frame the page showed
//   task/frame  the page's main-thread task time per frame shown, and the
//               script part of it (DevTools Performance.getMetrics
//               TaskDuration, ScriptDuration)
//   fps         frames the page showed per second
//   first       ms from navigation to the first frame on the page, the
//               browser having finished its own start-up before
// The pages are measured in turns (rounds), and the medians are printed with
// the ratios to the references. Each page settles first: for its first
// seconds the browser compiles the demo's WebAssembly again in the
// background, function by function as each gets hot, with its optimizing
// compiler (about 1.6 ms per frame from 2 to 5 s after the first frame on
// the 2-core machine): start-up work, not what a frame costs.
//   node web/measure.js [--seconds 8] [--rounds 3] [--settle 8] [--no-isolation] [--also NAME=DIR]...
// QUOREL_WEB_BIN names the built pages (default build-web/bin); --also adds
// the demo's page built into DIR (another build, to compare) as page NAME.
'use strict';
const fs = require('fs');
const path = require('path');
const {launchBrowser, kBinDir} = require('./test/browser.js');
const {serve} = require('./serve.js');

const kPages = {
  demo: {dir: 'bin', url: 'index.html', counter: 'Module.quorelPage'},
  raf: {dir: 'measure', url: 'raf.html', counter: 'quorelMeasure'},
  canvas: {dir: 'measure', url: 'canvas.html', counter: 'quorelMeasure'},
};

// CPU seconds (user + system) of every process in the process group.
function groupCpuSeconds(group) {
  const tick = 100;  // USER_HZ on Linux
  let total = 0;
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, 'latin1');
    } catch (e) {
      continue;  // gone meanwhile
    }
    // The fields after the command name (which may hold spaces).
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(fields[2]) !== group) continue;
    total += (Number(fields[11]) + Number(fields[12])) / tick;
  }
  return total;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A fresh browser spends its first second or two on its own start-up: even
// headless, it loads pages of its own user interface, on both cores. A user
// who opens the page in a browser already running does not wait for that,
// so this waits until the browser's processes have been nearly idle (under
// 5 % of a core) for half a second, or 15 s at most.
async function waitUntilIdle(group) {
  const windowMs = 500, idleShare = 0.05, limitMs = 15000;
  const start = Date.now();
  let last = groupCpuSeconds(group);
  while (Date.now() - start < limitMs) {
    await sleep(windowMs);
    const now = groupCpuSeconds(group);
    if (now - last < (idleShare * windowMs) / 1000) return;
    last = now;
  }
}

// Measures one page in a fresh Chromium, once the browser is idle: waits for
// its first frame, lets it settle for `settle` seconds, then measures for
// `seconds`.
async function measurePage(base, page, seconds, settle) {
  const browser = await launchBrowser('chromium');
  try {
    const tab = await browser.newPage();
    const group = browser.process().pid;
    await waitUntilIdle(group);
    await tab.goto(base[page.dir] + page.url);
    const counter = `(typeof ${page.counter.split('.')[0]} !== 'undefined' && ${page.counter}) || null`;
    await tab.waitForFunction(`(() => { const c = ${counter}; return c && c.framesShown > 0; })()`,
                              {timeout: 60000, polling: 50});
    // The page's own start-up work (the browser's second compile of the
    // module) goes on for a few seconds.
    await sleep(settle * 1000);
    const read = async () => ({
      shown: await tab.evaluate(`(${counter}).framesShown`),
      first: await tab.evaluate(`(${counter}).firstFrameMs`),
      wall: process.hrtime.bigint(),
      cpu: groupCpuSeconds(group),
      metrics: await tab.metrics(),
    });
    const a = await read();
    await sleep(seconds * 1000);
    const b = await read();
    const frames = b.shown - a.shown;
    const wall = Number(b.wall - a.wall) / 1e9;
    const perFrame = (x) => (frames > 0 ? (x * 1000) / frames : NaN);
    return {
      cpu: perFrame(b.cpu - a.cpu),
      cpuShare: (b.cpu - a.cpu) / wall,
      task: perFrame(b.metrics.TaskDuration - a.metrics.TaskDuration),
      script: perFrame(b.metrics.ScriptDuration - a.metrics.ScriptDuration),
      fps: frames / wall,
      first: a.first,
    };
  } finally {
    await browser.close();
  }
}

function median(values) {
  const v = values.filter((x) => Number.isFinite(x)).sort((x, y) => x - y);
  if (v.length === 0) return NaN;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
}

// Measures every page `rounds` times, in turns; resolves to the medians by
// page name.
async function measure({seconds = 8, rounds = 3, settle = 8, isolate = true, pages = Object.keys(kPages), also = {},
                        log = () => {}} = {}) {
  const servers = {
    bin: await serve(kBinDir, 0, {isolate}),
    measure: await serve(path.join(__dirname, 'measure'), 0, {isolate}),
  };
  const known = {...kPages};
  for (const [name, dir] of Object.entries(also)) {
    servers[name] = await serve(dir, 0, {isolate});
    known[name] = {dir: name, url: 'index.html', counter: 'Module.quorelPage'};
    pages = pages.concat([name]);
  }
  const base = {};
  for (const [name, server] of Object.entries(servers)) base[name] = `http://127.0.0.1:${server.address().port}/`;
  const samples = Object.fromEntries(pages.map((p) => [p, []]));
  try {
    for (let round = 0; round < rounds; ++round) {
      for (const name of pages) {
        const s = await measurePage(base, known[name], seconds, settle);
        log(`round ${round + 1} ${name}: ${format(s)}`);
        samples[name].push(s);
      }
    }
  } finally {
    for (const server of Object.values(servers)) await new Promise((resolve) => server.close(resolve));
  }
  const result = {};
  for (const [name, list] of Object.entries(samples)) {
    result[name] = {};
    for (const key of Object.keys(list[0])) result[name][key] = median(list.map((s) => s[key]));
  }
  return result;
}

function format(s) {
  return `cpu/frame ${s.cpu.toFixed(2)} ms (${(s.cpuShare * 100).toFixed(1)} % of a core), ` +
         `task/frame ${s.task.toFixed(2)} ms (script ${s.script.toFixed(2)} ms), ` +
         `${s.fps.toFixed(1)} fps, first frame ${s.first.toFixed(0)} ms`;
}

module.exports = {measure};

if (require.main === module) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 ? Number(args[i + 1]) : fallback;
  };
  const seconds = option('--seconds', 8);
  const rounds = option('--rounds', 3);
  const settle = option('--settle', 8);
  const isolate = !args.includes('--no-isolation');
  const also = {};
  args.forEach((a, i) => {
    if (a === '--also') {
      const [name, dir] = args[i + 1].split('=');
      also[name] = path.resolve(dir);
    }
  });
  measure({seconds, rounds, settle, isolate, also, log: (line) => console.log(line)}).then((r) => {
    console.log(`medians of ${rounds} rounds of ${seconds} s after ${settle} s${isolate ? '' : ', served without isolation'}:`);
    for (const [name, s] of Object.entries(r)) console.log(`  ${name.padEnd(6)} ${format(s)}`);
    const ratio = (a, b) => (a / b).toFixed(2);
    for (const name of Object.keys(also)) {
      console.log(`demo / ${name}: cpu/frame ${ratio(r.demo.cpu, r[name].cpu)}, task/frame ${ratio(r.demo.task, r[name].task)}, ` +
                  `first frame ${ratio(r.demo.first, r[name].first)}`);
    }
    console.log(`demo / raf:    cpu/frame ${ratio(r.demo.cpu, r.raf.cpu)}, task/frame ${ratio(r.demo.task, r.raf.task)}, ` +
                `first frame ${ratio(r.demo.first, r.raf.first)}`);
    console.log(`demo / canvas: cpu/frame ${ratio(r.demo.cpu, r.canvas.cpu)}, task/frame ${ratio(r.demo.task, r.canvas.task)}, ` +
                `first frame ${ratio(r.demo.first, r.canvas.first)}`);
  }, (error) => {
    console.error(error.stack || error.message);
    process.exitCode = 1;
  });
}
