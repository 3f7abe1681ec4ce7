// The page's server against requests no browser sends: each row of the table
// goes over a raw socket and must get its status (or a closed connection),
// and a good request after all of them must still be served. Also what a
// browser does need: compression where accepted, the isolation headers.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert');
const {execFileSync} = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {serve, pickEncoding} = require('../serve.js');

const kWork = fs.mkdtempSync(path.join(os.tmpdir(), 'quorel-serve-test-'));
const kRoot = path.join(kWork, 'root');
const kPage = '<!doctype html><title>page</title>' + 'x'.repeat(4000);
let server;
let port;

before(async () => {
  fs.mkdirSync(path.join(kRoot, 'sub'), {recursive: true});
  fs.writeFileSync(path.join(kRoot, 'index.html'), kPage);
  fs.writeFileSync(path.join(kRoot, 'sub', 'a.js'), 'let a = 1;\n');
  fs.writeFileSync(path.join(kWork, 'secret.txt'), 'secret\n');
  fs.symlinkSync(path.join(kWork, 'secret.txt'), path.join(kRoot, 'out.txt'));
  fs.symlinkSync(kWork, path.join(kRoot, 'up'));
  execFileSync('mkfifo', [path.join(kRoot, 'fifo.js')]);
  // Short limits, so that the slow requests end within the test.
  server = await serve(kRoot, 0, {limits: {headersMs: 1000, requestMs: 2000, idleMs: 3000}});
  port = server.address().port;
});
after(async () => {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
  fs.rmSync(kWork, {recursive: true, force: true});
});

// Sends raw bytes (after waiting pauseMs, if given, between parts) and
// resolves to the status of the answer, or 'closed' when the server closed
// the connection without one.
function raw(parts, pauseMs = 0) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let text = '';
    const timer = setTimeout(() => { socket.destroy(); reject(new Error("no answer within 10 s: " + JSON.stringify([].concat(parts)[0].slice(0, 40)))); }, 10000);
    socket.on('data', (chunk) => { text += chunk.toString('latin1'); });
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      const m = /^HTTP\/1\.1 (\d{3})/.exec(text);
      resolve(m ? Number(m[1]) : 'closed');
    });
    (async () => {
      for (const part of [].concat(parts)) {
        if (socket.destroyed) return;
        socket.write(part);
        if (pauseMs) await new Promise((r) => setTimeout(r, pauseMs));
      }
    })();
  });
}

function get(pathname, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get({host: '127.0.0.1', port, path: pathname, headers}, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({status: response.statusCode, headers: response.headers,
                                        body: Buffer.concat(chunks)}));
    }).on('error', reject);
  });
}

const close = 'Connection: close\r\n\r\n';
const kBadRequests = [
  ['a NUL byte', `GET /%00 HTTP/1.1\r\nHost: x\r\n${close}`, [400]],
  ['a NUL byte in a name', `GET /index.html%00.png HTTP/1.1\r\nHost: x\r\n${close}`, [400]],
  ['broken percent-encoding', `GET /%E0%A4%A HTTP/1.1\r\nHost: x\r\n${close}`, [400]],
  ['an escaped climb', `GET /%2e%2e/%2e%2e/secret.txt HTTP/1.1\r\nHost: x\r\n${close}`, [403, 404]],
  ['a raw climb', `GET /../secret.txt HTTP/1.1\r\nHost: x\r\n${close}`, [403, 404]],
  ['an escaped slash climb', `GET /sub/..%2f..%2fsecret.txt HTTP/1.1\r\nHost: x\r\n${close}`, [403, 404]],
  ['a backslash climb', `GET /..%5c..%5csecret.txt HTTP/1.1\r\nHost: x\r\n${close}`, [400]],
  ['an absolute URL', `GET http://x/../secret.txt HTTP/1.1\r\nHost: x\r\n${close}`, [403, 404]],
  ['a link out of the folder', `GET /out.txt HTTP/1.1\r\nHost: x\r\n${close}`, [403]],
  ['a file through a linked folder', `GET /up/secret.txt HTTP/1.1\r\nHost: x\r\n${close}`, [403]],
  ['a FIFO', `GET /fifo.js HTTP/1.1\r\nHost: x\r\n${close}`, [404]],
  ['a folder', `GET /sub HTTP/1.1\r\nHost: x\r\n${close}`, [404]],
  ['a missing file', `GET /nothing.wasm HTTP/1.1\r\nHost: x\r\n${close}`, [404]],
  ['another method', `DELETE /index.html HTTP/1.1\r\nHost: x\r\n${close}`, [405]],
  ['a body', `POST /index.html HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello`, [405]],
  ['garbage', '\x00\x01\x02\xff garbage\r\n\r\n', [400, 'closed']],
  ['a bare line', 'GET\r\n\r\n', [400, 'closed']],
  ['headers of 100 KB', `GET / HTTP/1.1\r\nHost: x\r\nX-Big: ${'a'.repeat(100000)}\r\n${close}`, [431, 'closed']],
  ['a path of 100 KB', `GET /${'a/'.repeat(50000)} HTTP/1.1\r\nHost: x\r\n${close}`, [431, 'closed']],
  ['a request that never ends its headers', ['GET / HTTP/1.1\r\n', 'Host: x\r\n'], [408, 'closed']],
  ['a body that never comes', `POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nab`, [405, 408, 'closed']],
  ['a bad Content-Length', `GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n${close}`, [400, 'closed']],
];

test('the server answers every bad request and then still serves a good one', async () => {
  const results = await Promise.all(kBadRequests.map(([, request]) => raw(request)));
  kBadRequests.forEach(([what, , expected], i) => {
    assert.ok(expected.includes(results[i]), `${what}: got ${results[i]}, want one of ${expected.join(', ')}`);
  });
  // A client that trickles its headers one byte at a time is cut off.
  const slow = await raw(Array.from('GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ' + 'a'.repeat(100)), 50);
  assert.ok([408, 'closed'].includes(slow), `a slow client: got ${slow}`);
  const good = await get('/');
  assert.strictEqual(good.status, 200);
  assert.strictEqual(good.body.toString(), kPage);
  assert.strictEqual((await get('/sub/a.js')).headers['content-type'], 'text/javascript; charset=utf-8');
});

test('files are compressed where the client accepts it, and the page is cross-origin isolated', async () => {
  for (const [accept, encoding, decode] of [['gzip, deflate, br', 'br', zlib.brotliDecompressSync],
                                            ['gzip', 'gzip', zlib.gunzipSync],
                                            ['identity', undefined, (b) => b],
                                            ['br;q=0, gzip', 'gzip', zlib.gunzipSync]]) {
    const r = await get('/index.html', {'Accept-Encoding': accept});
    assert.strictEqual(r.status, 200);
    assert.strictEqual(r.headers['content-encoding'], encoding, accept);
    assert.strictEqual(decode(r.body).toString(), kPage, accept);
    if (encoding) assert.ok(r.body.length < kPage.length / 4, `${accept}: ${r.body.length} bytes`);
    assert.strictEqual(r.headers['cross-origin-opener-policy'], 'same-origin');
    assert.strictEqual(r.headers['cross-origin-embedder-policy'], 'require-corp');
  }
  assert.strictEqual(pickEncoding(undefined), null);
  assert.strictEqual(pickEncoding('gzip;q=0'), null);
});

test('without isolation the server sends no isolation headers', async () => {
  const plain = await serve(kRoot, 0, {isolate: false});
  try {
    const r = await new Promise((resolve, reject) => {
      http.get({host: '127.0.0.1', port: plain.address().port, path: '/'}, resolve).on('error', reject);
    });
    r.resume();
    assert.strictEqual(r.statusCode, 200);
    assert.strictEqual(r.headers['cross-origin-opener-policy'], undefined);
    assert.strictEqual(r.headers['cross-origin-embedder-policy'], undefined);
  } finally {
    await new Promise((resolve) => plain.close(resolve));
  }
});
