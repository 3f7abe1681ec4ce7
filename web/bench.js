// The bench page in headless Chromium: runs quorel-bench built for the page
// and prints what it prints (the last line: frame_ms, floor_ms, ratio).
//   node web/bench.js [bench arguments...]   (default: --frames 1000)
'use strict';
const {startBrowser} = require('./test/browser.js');

(async () => {
  const args = process.argv.length > 2 ? process.argv.slice(2) : ['--frames', '1000'];
  const browser = await startBrowser();
  try {
    const query = args.map((a) => 'arg=' + encodeURIComponent(a)).join('&');
    const tab = await browser.page(`tool.html?program=quorel-bench&${query}`);
    await tab.waitFor('window.quorelTool && quorelTool.done', 600000);
    process.stdout.write(await tab.evaluate('quorelTool.output'));
    process.exitCode = await tab.evaluate('quorelTool.exitCode');
  } finally {
    await browser.close();
  }
})().catch((error) => {
  console.error(error.message);
  process.exitCode = 1;
});
