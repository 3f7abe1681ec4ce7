// The page side of the browser backend (platform/os/os_web.cpp calls into
// Module.quorelPage): the canvas the frames go to, the keyboard queue, the
// message dialog. Also the shared start of the programs' pages.
'use strict';

// Keys the page keeps from the browser (no scrolling on arrows and Space, no
// find-as-you-type on letters) and hands to the program. Keys with Ctrl or
// the meta key held, and the function keys, stay the browser's, so that its
// own shortcuts (reload, close, developer tools) keep working.
const kProgramKeys = /^(Key[A-Z]|Digit[0-9]|Numpad.*|Arrow(Up|Down|Left|Right)|Space|Escape|Enter|Backspace|Tab|Home|End|PageUp|PageDown|Insert|Delete|Shift(Left|Right)|Alt(Left|Right)|CapsLock|Pause)$/;
// Events waiting for the program; a page that stalls keeps the first ones.
const kMaxQueuedEvents = 256;
const kKeyDown = 1, kKeyUp = 2, kExposed = 3;

class QuorelPage {
  constructor(root) {
    this.canvas = root.querySelector('canvas');
    this.caption = root.querySelector('.caption');
    this.status = root.querySelector('.status');
    this.dialog = document.querySelector('dialog.message');
    // Opaque: the frames are, and the browser then composites the canvas
    // without blending it over the page.
    this.context = this.canvas.getContext('2d', {alpha: false});
    this.scratch = null;  // for frames of another size than the canvas
    this.image = null;    // the program's frame, as the canvas takes it
    this.events = [];
    this.frames = 0;      // animation frames the browser has run
    this.framesShown = 0; // frames the program has put on the canvas
    this.firstFrameMs = null;  // when the first one went there, from navigation
    this.rowsPut = 0;     // rows of those frames that went to the canvas
    this.messageIsOpen = false;
    this.state = 'loading';

    const tick = () => { this.frames++; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    window.addEventListener('keydown', (e) => this.key(e, kKeyDown));
    window.addEventListener('keyup', (e) => this.key(e, kKeyUp));
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible') this.queue({kind: kExposed});
    });
    this.dialog.addEventListener('close', () => {
      this.messageIsOpen = false;
      if (this.state === 'message') this.setState(this.canvas.hidden ? 'loading' : 'running');
    });
  }

  setState(state, text) {
    this.state = state;
    document.body.dataset.state = state;
    if (text !== undefined) this.status.textContent = text;
  }

  queue(event) {
    if (this.events.length < kMaxQueuedEvents) this.events.push(event);
  }

  key(e, kind) {
    if (this.messageIsOpen) return;  // the dialog takes the keys (Enter, Space, Escape close it)
    if (e.ctrlKey || e.metaKey || !kProgramKeys.test(e.code)) return;
    e.preventDefault();
    this.queue({kind: kind, code: e.code, repeat: e.repeat, alt: e.altKey, shift: e.shiftKey,
                ctrl: false, caps: e.getModifierState && e.getModifierState('CapsLock')});
  }

  // ---- Called by the program ----
  openWindow(title, width, height) {
    this.canvas.width = Math.max(1, width);
    this.canvas.height = Math.max(1, height);
    this.caption.textContent = title;
    document.title = title;
    return true;
  }
  showWindow(visible) {
    this.canvas.hidden = !visible;
    if (visible && this.state === 'loading') this.setState('running', '');
  }
  closeWindow() {
    this.canvas.hidden = true;
    this.events = [];
    this.setState('ended', 'The demo has ended. Reload the page to start it again.');
  }
  // The program has returned from main; its window, if still open, goes
  // with it, as a process's windows do.
  programEnded() {
    if (this.state !== 'ended' && this.state !== 'failed') this.closeWindow();
  }
  nextEvent() { return this.events.shift(); }
  // Puts rows of the program's frame on the canvas: the frame is width x
  // height RGBA bytes at heap[offset...], and rows[first...] holds count
  // (top, bottom) pairs, the only rows that changed. The ImageData that
  // views the frame is kept while the program's memory stays where it is,
  // so a frame allocates nothing; a memory the page cannot view (shared with
  // workers) is copied, its changed rows only.
  showRows(heap, offset, width, height, rows, first, count) {
    let image = this.image;
    if (!image || this.imageHeap !== heap.buffer || this.imageOffset !== offset ||
        image.width !== width || image.height !== height) {
      this.imageShared = typeof SharedArrayBuffer !== 'undefined' && heap.buffer instanceof SharedArrayBuffer;
      image = this.imageShared ? new ImageData(width, height)
                               : new ImageData(new Uint8ClampedArray(heap.buffer, offset, width * height * 4), width, height);
      this.image = image;
      this.imageHeap = heap.buffer;
      this.imageOffset = offset;
    }
    const whole = width === this.canvas.width && height === this.canvas.height;
    let target = this.context;
    if (!whole) {
      // Stretched over the whole client area, as the desktop window does.
      if (!this.scratch) this.scratch = document.createElement('canvas');
      if (this.scratch.width !== width || this.scratch.height !== height) {
        this.scratch.width = width;
        this.scratch.height = height;
      }
      target = this.scratch.getContext('2d');
    }
    for (let i = 0; i < count; ++i) {
      const top = rows[first + 2 * i];
      const bottom = rows[first + 2 * i + 1];
      if (this.imageShared) {
        image.data.set(heap.subarray(offset + top * width * 4, offset + bottom * width * 4), top * width * 4);
      }
      target.putImageData(image, 0, 0, 0, top, width, bottom - top);
      this.rowsPut += bottom - top;
    }
    if (!whole && count > 0) this.context.drawImage(this.scratch, 0, 0, this.canvas.width, this.canvas.height);
    if (this.framesShown++ === 0) this.firstFrameMs = performance.now();
  }
  showMessage(text, caption, warning) {
    this.dialog.querySelector('.message-caption').textContent = caption;
    this.dialog.querySelector('.message-text').textContent = text;
    this.dialog.querySelector('.message-icon').hidden = !warning;
    this.messageIsOpen = true;
    this.setState('message');
    this.dialog.showModal();
    this.dialog.querySelector('button').focus();
  }
  messageOpen() { return this.messageIsOpen; }
}

// The threads a program of ours draws with: every core the browser reports
// (up to 16) on a cross-origin isolated page, where the threaded build (the
// programs' -mt scripts) can share its memory with workers; one elsewhere.
function quorelThreads() {
  if (typeof crossOriginIsolated === 'undefined' || !crossOriginIsolated) return 1;
  return Math.max(1, Math.min(16, navigator.hardwareConcurrency || 1));
}

// Starts fetching the program that quorelLoadProgram(name) will load, its
// script and bitmaps, beside the page's scripts rather than after them, and
// compiles its module as it arrives (the program's script, once it runs,
// instantiates that module: quorelModule). A preload must be requested as
// the later request is (the script without CORS, the bitmaps with it), or
// the browser fetches the file twice.
let quorelEarlyModule = null;  // {url, module: a promise of the module, or of null}
function quorelPreload(name) {
  const file = quorelThreads() > 1 ? name + '-mt' : name;
  for (const [extension, as] of [['.js', 'script'], ['.data', 'fetch']]) {
    const link = document.createElement('link');
    link.rel = 'preload';
    link.as = as;
    if (as === 'fetch') link.crossOrigin = 'anonymous';
    link.href = file + extension;
    document.head.appendChild(link);
  }
  const url = new URL(file + '.wasm', document.baseURI).href;
  // A build that is not there (the threaded one, say) is loaded otherwise.
  quorelEarlyModule = {url, module: quorelCompile(url).catch(() => null)};
}

// Compiles the module at url while it downloads; a server that sends it
// under another type than application/wasm gets it compiled once fetched.
function quorelCompile(url) {
  const fetchModule = () => fetch(url, {credentials: 'same-origin'}).then((response) => {
    if (!response.ok) throw new Error(`${url}: ${response.status}`);
    return response;
  });
  const whole = () => fetchModule().then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes));
  if (typeof WebAssembly.compileStreaming !== 'function') return whole();
  return WebAssembly.compileStreaming(fetchModule()).catch(whole);
}

// Loads a program's script: NAME-mt.js where threads are possible and that
// build is there, else NAME.js. onMissing runs when neither loads.
function quorelLoadProgram(name, onMissing) {
  const load = (file, otherwise) => {
    const script = document.createElement('script');
    script.src = file;
    script.onerror = () => { script.remove(); otherwise(); };
    document.body.appendChild(script);
  };
  if (quorelThreads() > 1) load(name + '-mt.js', () => load(name + '.js', onMissing));
  else load(name + '.js', onMissing);
}

// The settings every program of ours starts with: the device's threads
// (quorelThreads()), output to the console, failures on the page. page is
// the QuorelPage of a program with a window, null for the command-line ones.
function quorelModule(page, extra) {
  const module = Object.assign({
    quorelPage: page,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    preRun: [],
    onAbort: (what) => page && page.setState('failed', 'The demo stopped: ' + what),
    onExit: () => page && page.programEnded(),
  }, extra || {});
  // The program's script instantiates the module compiled since
  // quorelPreload where it is the same build; else it compiles its own.
  if (quorelEarlyModule && !module.instantiateWasm) {
    module.instantiateWasm = (imports, receive) => {
      const script = document.currentScript ? document.currentScript.src : '';
      const url = new URL(script.replace(/\.js([?#].*)?$/, '.wasm'), document.baseURI).href;
      const early = url === quorelEarlyModule.url ? quorelEarlyModule.module : Promise.resolve(null);
      early.then((compiled) => compiled || quorelCompile(url))
        .then((compiled) => WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled)))
        .catch((error) => {
          console.error(error);
          if (module.onAbort) module.onAbort(String(error));
        });
      return {};  // the exports come later, through receive
    };
  }
  // ENV exists only in a program that reads its environment.
  module.preRun.push(() => {
    // PThread exists only in the threaded build.
    const threads = typeof PThread !== 'undefined' ? quorelThreads() : 1;
    if (typeof ENV !== 'undefined') ENV.QUOREL_DEVICE_THREADS = String(threads);
  });
  return module;
}
