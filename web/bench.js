// The bench page in headless Chromium: runs quorel-bench built for the page
// and prints what it prints (the last line: frame_ms, floor_ms, ratio).
// Served cross-origin isolated it runs the threaded build (preset
// web-threads) on the cores the browser reports, as the desktop's bench
// does; --no-isolation serves it plainly, for the one-thread build.
//   node web/bench.js [--no-isolation] [bench arguments...]   (default: --frames 1000)
'use strict';
const {startBrowser} = require('./test/browser.js');

(async () => {
  let args = process.argv.slice(2);
  const isolate = !args.includes('--no-isolation');
  args = args.filter((a) => a !== '--no-isolation');
  if (args.length === 0) args = ['--frames', '1000'];
  const browser = await startBrowser({isolate, engine: 'chromium'});
  try {
    const query = args.map((a) => 'arg=' + encodeURIComponent(a)).join('&');
    const tab = await browser.page(`tool.html?program=quorel-bench&${query}`);
    await tab.waitFor('window.quorelTool && quorelTool.done', 600000);
    const build = await tab.evaluate("typeof PThread !== 'undefined' ? 'threaded build, ' + quorelThreads() + ' cores' : 'one-thread build'");
    process.stdout.write(`(${build})\n` + await tab.evaluate('quorelTool.output'));
    process.exitCode = await tab.evaluate('quorelTool.exitCode');
  } finally {
    await browser.close();
  }
})().catch((error) => {
  console.error(error.message);
  process.exitCode = 1;
});
