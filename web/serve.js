// A static file server for the built pages, on the loopback address only.
// Used by scripts/run-web and by the browser tests.
//   node serve.js DIR [PORT] [--no-isolation]   (PORT 0 or none: any free port)
//
// It serves regular files under DIR and nothing else: a path that decodes to
// a NUL byte or is not valid percent-encoding is refused (400), one that
// climbs out of DIR, also through a symbolic link, is refused (403), and a
// directory, a FIFO or a device is not found (404), so that no request can
// make it read outside DIR, wait on a special file, or throw. Slow or huge
// requests end at the limits below. Only GET and HEAD are answered.
//
// The pages are served cross-origin isolated (COOP/COEP), which lets the
// demo share memory with workers and draw on several threads; --no-isolation
// serves them as a plain static host would. A client that accepts brotli or
// gzip gets the text and binary files compressed (compressed once per file
// version and kept; quality 5: within 2 % of brotli 9 in size at a fifth of the time).
//
// No library: node's http module with the checks here is all a loopback
// server for a few files needs, and scripts/run-web then needs no npm.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
};
// Worth compressing (a PNG already is).
const kCompressible = new Set(['.html', '.js', '.css', '.wasm', '.data', '.json', '.txt']);

// Limits: a client has this long to send its headers and its whole request;
// an idle kept-alive connection closes after kIdleMs. Node refuses headers
// over 16 KiB itself (431).
const kDefaultLimits = {headersMs: 10000, requestMs: 30000, idleMs: 30000};
// Files larger than this are not kept in memory (streamed, uncompressed).
const kMaxCachedFile = 64 * 1024 * 1024;

// Picks the encoding of the response from Accept-Encoding: br before gzip;
// a coding with q=0 is refused.
function pickEncoding(header) {
  if (typeof header !== 'string') return null;
  const accepted = new Set();
  for (const part of header.split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (q && !(Number(q.slice(2)) > 0)) continue;
    accepted.add(name.trim());
  }
  if (accepted.has('br')) return 'br';
  if (accepted.has('gzip')) return 'gzip';
  return null;
}

// Resolves a request's URL to a file under root, or gives the status that
// refuses it.
async function resolveFile(root, realRoot, url) {
  let name;
  try {
    name = decodeURIComponent(new URL(url, 'http://127.0.0.1').pathname);
  } catch (e) {
    return {status: 400};
  }
  if (name.includes('\0') || name.includes('\\')) return {status: 400};
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(root, path.normalize(name));
  if (file !== root && !file.startsWith(root + path.sep)) return {status: 403};
  let real;
  let stat;
  try {
    real = await fs.promises.realpath(file);
    stat = await fs.promises.stat(real);
  } catch (e) {
    return {status: 404};
  }
  if (!real.startsWith(realRoot + path.sep)) return {status: 403};
  if (!stat.isFile()) return {status: 404};
  return {status: 200, file: real, stat};
}

// Resolves to the server once it listens; server.address().port is its port.
// options: isolate (default true), limits ({headersMs, requestMs, idleMs}).
function serve(dir, port, options = {}) {
  const root = path.resolve(dir);
  const realRoot = fs.realpathSync(root);
  const isolate = options.isolate !== false;
  const limits = Object.assign({}, kDefaultLimits, options.limits || {});
  // file -> {key, body, br, gzip}: the file's bytes and compressed forms.
  const cache = new Map();

  const load = async (file, stat) => {
    const key = `${stat.size}:${stat.mtimeMs}`;
    let entry = cache.get(file);
    if (!entry || entry.key !== key) {
      entry = {key, body: await fs.promises.readFile(file), br: null, gzip: null};
      cache.set(file, entry);
    }
    return entry;
  };
  const compressed = async (entry, encoding) => {
    if (!entry[encoding]) {
      entry[encoding] = encoding === 'br'
        ? new Promise((resolve, reject) => zlib.brotliCompress(entry.body, {
          params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 5,
                   [zlib.constants.BROTLI_PARAM_SIZE_HINT]: entry.body.length},
        }, (e, out) => (e ? reject(e) : resolve(out))))
        : new Promise((resolve, reject) => zlib.gzip(entry.body, {level: 6},
                                                     (e, out) => (e ? reject(e) : resolve(out))));
    }
    return entry[encoding];
  };

  const handle = async (request, response) => {
    const headers = {'Cache-Control': 'no-store', 'X-Content-Type-Options': 'nosniff'};
    if (isolate) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
      headers['Cross-Origin-Resource-Policy'] = 'same-origin';
    }
    const fail = (status) => {
      response.writeHead(status, {...headers, 'Content-Type': 'text/plain; charset=utf-8'});
      response.end(request.method === 'HEAD' ? undefined : `${http.STATUS_CODES[status] || status}\n`);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      headers.Allow = 'GET, HEAD';
      fail(405);
      return;
    }
    const found = await resolveFile(root, realRoot, request.url);
    if (found.status !== 200) {
      fail(found.status);
      return;
    }
    const extension = path.extname(found.file);
    headers['Content-Type'] = kTypes[extension] || 'application/octet-stream';
    if (found.stat.size > kMaxCachedFile) {
      headers['Content-Length'] = found.stat.size;
      response.writeHead(200, headers);
      if (request.method === 'HEAD') {
        response.end();
        return;
      }
      const stream = fs.createReadStream(found.file);
      stream.on('error', () => response.destroy());
      stream.pipe(response);
      return;
    }
    const entry = await load(found.file, found.stat);
    let body = entry.body;
    if (kCompressible.has(extension)) {
      headers.Vary = 'Accept-Encoding';
      const encoding = pickEncoding(request.headers['accept-encoding']);
      if (encoding) {
        body = await compressed(entry, encoding);
        headers['Content-Encoding'] = encoding;
      }
    }
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(request.method === 'HEAD' ? undefined : body);
  };

  // Node looks for requests past their time limits at this interval.
  const serverOptions = {connectionsCheckingInterval: Math.min(1000, limits.headersMs)};
  const server = http.createServer(serverOptions, (request, response) => {
    // A request whose body nobody reads still has to be drained.
    request.resume();
    handle(request, response).catch(() => {
      // The file went away or could not be read while being served.
      if (!response.headersSent) response.writeHead(500, {'Content-Type': 'text/plain'}).end('error\n');
      else response.destroy();
    });
  });
  server.headersTimeout = limits.headersMs;
  server.requestTimeout = limits.requestMs;
  server.keepAliveTimeout = Math.min(5000, limits.idleMs);
  server.setTimeout(limits.idleMs, (socket) => socket.destroy());
  // A request node cannot parse (a bad request line, headers too large, a
  // timeout) gets its status where the socket still takes one.
  server.on('clientError', (error, socket) => {
    if (socket.writable && !socket.destroyed) {
      const status = error.code === 'HPE_HEADER_OVERFLOW' ? 431
        : error.code === 'ERR_HTTP_REQUEST_TIMEOUT' ? 408 : 400;
      socket.end(`HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
    } else {
      socket.destroy();
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port || 0, '127.0.0.1', () => resolve(server));
  });
}

module.exports = {serve, pickEncoding};

if (require.main === module) {
  const args = process.argv.slice(2);
  const isolate = !args.includes('--no-isolation');
  const [dir, port] = args.filter((a) => !a.startsWith('--'));
  if (!dir) {
    console.error('usage: node serve.js DIR [PORT] [--no-isolation]');
    process.exit(2);
  }
  serve(dir, Number(port || 0), {isolate}).then((server) => {
    console.log(`Serving ${dir} at http://127.0.0.1:${server.address().port}/` +
                `${isolate ? '' : ' without cross-origin isolation'} (Ctrl+C stops it)`);
  }, (error) => {
    console.error(`cannot serve: ${error.message}`);
    process.exit(1);
  });
}
