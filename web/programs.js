// mervik, mervik-check and Ghostscript as calls: each call makes a fresh
// instance of the program from a module compiled once, hands it the input
// as a file and collects what it writes.  A program ends its run with exit()
// wherever it likes, the native tools on any error in the description; with
// its own instance per call, that ends this instance alone, and no state of
// one run can leak into the next.

/** Compiles the WebAssembly file at `url` once; instances are cheap after. */
export async function compile(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return WebAssembly.compileStreaming
    ? WebAssembly.compileStreaming(response)
    : WebAssembly.compile(await response.arrayBuffer());
}

/** What a run that wrote more than its limit ends with. */
export class TooLarge extends Error {
  constructor(limit) {
    super(`more than ${limit} bytes of output`);
    this.name = "TooLarge";
  }
}

/** Collects bytes written one at a time, as the file system hands them. */
class Bytes {
  constructor(limit = Infinity) {
    this.buf = new Uint8Array(4096);
    this.length = 0;
    this.limit = limit;
    this.over = false;
  }
  push(b) {
    if (b === null || b === undefined) return;  // a flush, not a byte
    if (this.length === this.buf.length) {
      // Failing the program's write here spares the time and the memory of
      // output that would be thrown away: the runtime reports it to the
      // program as an I/O error, and the run ends as the program ends on one.
      if (this.length >= this.limit) {
        this.over = true;
        throw new TooLarge(this.limit);
      }
      const bigger = new Uint8Array(this.buf.length * 2);
      bigger.set(this.buf);
      this.buf = bigger;
    }
    this.buf[this.length++] = b;
  }
  bytes() {
    return this.buf.slice(0, this.length);
  }
}

/**
 * Runs the program of `factory` (an Emscripten module factory) compiled as
 * `module` once: `files` maps paths to their bytes or text, `args` is its
 * command line.  Returns the exit status, standard output and standard error
 * as bytes, and the files named in `outputs` that it wrote.  A trap (out of
 * memory, stack overflow) comes back as status null with its reason.
 * With `lines`, the output is taken as the runtime's lines of text instead
 * (Ghostscript's runtime does not let its streams be replaced).  Standard
 * output beyond `limit` bytes ends the run with `tooLarge` set.
 */
export async function run(factory, module, args, files = {}, outputs = [], lines = false, limit = Infinity) {
  const stdout = new Bytes(limit), stderr = new Bytes();
  const encoder = new TextEncoder();
  const line = (to) => (s) => { for (const b of encoder.encode(s + "\n")) to.push(b); };
  let status = null;
  const instance = await factory({
    noInitialRun: true,
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(module, imports).then((i) => done(i, module));
      return {};
    },
    // Byte for byte: the default handlers decode lines as UTF-8.
    preRun: lines ? [] : [(m) => m.FS.init(() => null, (b) => stdout.push(b), (b) => stderr.push(b))],
    print: lines ? line(stdout) : () => {},
    printErr: lines ? line(stderr) : () => {},
    onExit: (s) => { status = s; },
    quit: (s, e) => { status = s; throw e; },
  });
  for (const [path, data] of Object.entries(files)) instance.FS.writeFile(path, data);
  let trap = null;
  try {
    const ret = instance.callMain(args);
    if (status === null && typeof ret === "number") status = ret;
  } catch (e) {
    if (e && e.name === "ExitStatus") status = e.status;
    else trap = String(e && e.message ? e.message : e);
  }
  if (stdout.over) return { status: null, trap: null, tooLarge: true, stdout: new Uint8Array(0), stderr: stderr.bytes(), files: {} };
  const written = {};
  for (const path of outputs) {
    try {
      written[path] = instance.FS.readFile(path);
    } catch {
      written[path] = null;  // the program did not write it
    }
  }
  return { status: trap ? null : status, trap, stdout: stdout.bytes(), stderr: stderr.bytes(), files: written };
}
