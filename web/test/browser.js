// Headless Chromium for the tests, driven over the DevTools protocol: a fresh
// profile per browser, no network but the loopback server, and helpers to
// load a page, wait for a condition, press keys and take screenshots.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const CDP = require('chrome-remote-interface');
const {serve} = require('../serve.js');

const kBinDir = path.resolve(process.env.QUOREL_WEB_BIN || path.join(__dirname, '..', '..', 'build-web', 'bin'));
const kChromium = process.env.QUOREL_CHROMIUM || '/usr/bin/chromium';

async function launchChromium() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorel-chromium-'));
  const child = spawn(kChromium, [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-dev-shm-usage', `--user-data-dir=${profile}`, '--remote-debugging-port=0',
    '--window-size=1000,800', 'about:blank',
  ], {stdio: ['ignore', 'ignore', 'pipe'], detached: true});
  const port = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('chromium did not start:\n' + text)), 30000);
    child.stderr.on('data', (chunk) => {
      text += chunk;
      const m = /DevTools listening on ws:\/\/[^:]+:(\d+)\//.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    child.once('exit', (code) => reject(new Error(`chromium exited (${code}):\n${text}`)));
  });
  // Ends the browser's whole process group (its helpers too), then removes
  // the profile.
  const close = async () => {
    const exited = new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch (e) {
      // already gone
    }
    await exited;
    await new Promise((resolve) => setTimeout(resolve, 200));
    fs.rmSync(profile, {recursive: true, force: true, maxRetries: 20, retryDelay: 100});
  };
  return {port, close};
}

// One browser and one server for a test file; page() opens a fresh tab.
async function startBrowser() {
  const server = await serve(kBinDir, 0);
  const chromium = await launchChromium();
  const base = `http://127.0.0.1:${server.address().port}/`;
  const tabs = [];
  return {
    base,
    async page(url) {
      const target = await CDP.New({port: chromium.port, url: 'about:blank'});
      const client = await CDP({port: chromium.port, target});
      tabs.push(client);
      const {Page, Runtime} = client;
      const logs = [];
      Runtime.consoleAPICalled((e) => logs.push(e.args.map((a) => a.value).join(' ')));
      Runtime.exceptionThrown((e) => logs.push('exception: ' + JSON.stringify(e.exceptionDetails)));
      await Page.enable();
      await Runtime.enable();
      await client.Emulation.setFocusEmulationEnabled({enabled: true});
      await Page.navigate({url: base + url});
      await Page.loadEventFired();
      return new Tab(client, logs);
    },
    async close() {
      for (const client of tabs) await client.close().catch(() => {});
      await chromium.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

class Tab {
  constructor(client, logs) {
    this.client = client;
    this.logs = logs;
  }
  async evaluate(expression) {
    const r = await this.client.Runtime.evaluate({expression, returnByValue: true, awaitPromise: true});
    if (r.exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(r.exceptionDetails)}`);
    return r.result.value;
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
  // A key as the keyboard sends it: down (with the text it types, which is
  // what activates a focused button on Enter), then up.
  async press(code, key, keyCode) {
    const base = {code, key, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode};
    const text = key === 'Enter' ? '\r' : key.length === 1 ? key : undefined;
    await this.client.Input.dispatchKeyEvent({type: text ? 'keyDown' : 'rawKeyDown', text, ...base});
    await this.client.Input.dispatchKeyEvent({type: 'keyUp', ...base});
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
    const {data} = await this.client.Page.captureScreenshot({format: 'png'});
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }
}

module.exports = {startBrowser, kBinDir};
