// Writes the demo's page into a folder that any static file server serves as
// it is: the page, its scripts, the program and its data, and beside each
// of those but the PNG a brotli (.br) and a gzip (.gz) copy for servers that
// send precompressed files (nginx's gzip_static, Caddy's precompressed,
// most hosting services do it themselves).
//   node web/bundle.js BIN_DIR OUT_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

// What the demo's page fetches, and nothing else: the one-thread build, and
// the threaded one where it was built (a cross-origin isolated page loads it).
const kFiles = ['index.html', 'page.js', 'page.css', 'keys.js', 'quorel-demo.js', 'quorel-demo.wasm', 'quorel-demo.data'];
const kThreadedFiles = ['quorel-demo-mt.js', 'quorel-demo-mt.wasm', 'quorel-demo-mt.data', 'quorel-demo-mt.worker.js'];

function bundle(bin, out) {
  fs.mkdirSync(out, {recursive: true});
  let total = 0;
  let compressed = 0;
  const threaded = kThreadedFiles.every((name) => fs.existsSync(path.join(bin, name)));
  for (const name of threaded ? kFiles.concat(kThreadedFiles) : kFiles) {
    const body = fs.readFileSync(path.join(bin, name));
    fs.writeFileSync(path.join(out, name), body);
    const br = zlib.brotliCompressSync(body, {params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11,
                                                       [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length}});
    fs.writeFileSync(path.join(out, name + '.br'), br);
    fs.writeFileSync(path.join(out, name + '.gz'), zlib.gzipSync(body, {level: 9}));
    total += body.length;
    compressed += br.length;
  }
  return {total, compressed, threaded};
}

module.exports = {bundle, kFiles, kThreadedFiles};

if (require.main === module) {
  const [bin, out] = process.argv.slice(2);
  if (!bin || !out) {
    console.error('usage: node web/bundle.js BIN_DIR OUT_DIR');
    process.exit(2);
  }
  const {total, compressed, threaded} = bundle(bin, out);
  console.log(`wrote the page to ${out}${threaded ? ' (with its threaded build)' : ''}: ` +
              `${(total / 1e6).toFixed(2)} MB, ${(compressed / 1e6).toFixed(2)} MB with brotli`);
}
