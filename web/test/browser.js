// The browser for the tests, headless, driven by puppeteer-core: Chromium
// over the DevTools protocol, Firefox over WebDriver BiDi. QUOREL_BROWSER
// picks it (chromium, the default, or firefox); each browser gets a fresh
// profile and no network but the loopback server. Helpers load a page, wait
// for a condition, press keys and take screenshots, the same in both.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {serve} = require('../serve.js');

const kBinDir = path.resolve(process.env.QUOREL_WEB_BIN || path.join(__dirname, '..', '..', 'build-web', 'bin'));
const kEngine = process.env.QUOREL_BROWSER || 'chromium';
const kExecutables = {
  chromium: process.env.QUOREL_CHROMIUM || '/usr/bin/chromium',
  firefox: process.env.QUOREL_FIREFOX || '/usr/bin/firefox-esr',
};

// Starts the browser; resolves to puppeteer's Browser, whose process() is
// the leader of the browser's process group (its helpers are in the group).
async function launchBrowser(engine = kEngine) {
  if (!kExecutables[engine]) throw new Error(`no browser ${engine} (chromium or firefox)`);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `quorel-${engine}-`));
  const common = {executablePath: kExecutables[engine], headless: true, userDataDir: profile,
                  defaultViewport: {width: 1000, height: 800}, protocolTimeout: 600000};
  const browser = engine === 'firefox'
    ? await puppeteer.launch({...common, browser: 'firefox',
                              extraPrefsFirefox: {'network.proxy.type': 0, 'app.update.enabled': false,
                                                  'browser.shell.checkDefaultBrowser': false}})
    : await puppeteer.launch({...common, browser: 'chrome', args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-dev-shm-usage', '--window-size=1000,800',
    ]});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close().catch(() => {});
    fs.rmSync(profile, {recursive: true, force: true, maxRetries: 20, retryDelay: 100});
  };
  browser.engine = engine;
  return browser;
}

// One browser and one server for a test file; page() opens a fresh tab.
async function startBrowser(options = {}) {
  const server = await serve(kBinDir, 0, options);
  const browser = await launchBrowser(options.engine);
  const base = `http://127.0.0.1:${server.address().port}/`;
  return {
    base,
    engine: browser.engine,
    browser,
    async page(url) {
      const page = await browser.newPage();
      const logs = [];
      page.on('console', (m) => logs.push(m.text()));
      page.on('pageerror', (e) => logs.push('exception: ' + e.message));
      if (browser.engine === 'chromium') {
        // Headless Chromium's pages take keys only when focused.
        const session = await page.createCDPSession();
        await session.send('Emulation.setFocusEmulationEnabled', {enabled: true});
      }
      await page.goto(base + url, {waitUntil: 'load'});
      return new Tab(page, logs);
    },
    async close() {
      await browser.close();
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

class Tab {
  constructor(page, logs) {
    this.page = page;
    this.logs = logs;
  }
  async evaluate(expression) {
    return this.page.evaluate(expression);
  }
  // Polls the expression until it is truthy; fails with the page's log.
  async waitFor(expression, timeoutMs = 60000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for ${expression}\npage log:\n${this.logs.join('\n')}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  // A key as the keyboard sends it, named by its KeyboardEvent.code: down
  // (with the text it types, which is what activates a focused button on
  // Enter), then up.
  async press(code) {
    // WebDriver BiDi names the space bar by the character it types.
    await this.page.keyboard.press(code === 'Space' ? ' ' : code);
  }
  // The canvas's pixels as {width, height, rgba: Buffer}, read in the page.
  async canvasPixels() {
    const r = await this.evaluate(`(() => {
      const c = document.querySelector('.window canvas');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height);
      let s = '';
      const bytes = d.data;
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return {width: c.width, height: c.height, data: btoa(s)};
    })()`);
    return {width: r.width, height: r.height, rgba: Buffer.from(r.data, 'base64')};
  }
  async screenshot(file) {
    await this.page.screenshot({path: file});
  }
}

module.exports = {startBrowser, launchBrowser, kBinDir, kEngine};
