// web/measure.js as a test of behaviour: the demo's page shows a frame at
// every animation frame the browser runs (60 a second where the reference
// pages get 60), its first frame comes, and the
// measure yields every figure for every page. The figures themselves are
// for people (docs/web.md), not for a test on a shared machine.
'use strict';
const {test} = require('node:test');
const assert = require('node:assert');
const {measure} = require('../measure.js');
const {kEngine} = require('./browser.js');

test('the demo\'s page shows a frame at every animation frame', {skip: kEngine !== 'chromium' && 'the measure drives Chromium'}, async () => {
  const r = await measure({seconds: 3, rounds: 2, settle: 3, log: (line) => console.log(line)});
  for (const [name, s] of Object.entries(r)) {
    for (const key of ['cpu', 'task', 'script', 'fps', 'first']) {
      assert.ok(Number.isFinite(s[key]) && s[key] >= 0, `${name} ${key}: ${s[key]}`);
    }
  }
  assert.ok(r.raf.fps > 50, `the browser itself runs ${r.raf.fps.toFixed(1)} animation frames a second`);
  // On a machine busy with other work even the page that only pushes whole
  // frames falls behind; the demo must keep up as well as it does.
  const floor = Math.min(r.raf.fps, r.canvas.fps);
  assert.ok(r.demo.fps >= 0.9 * floor,
            `the demo shows ${r.demo.fps.toFixed(1)} frames a second where the reference pages show ${floor.toFixed(1)}`);
});
