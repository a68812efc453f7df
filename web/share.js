// Share links carry the description in the URL fragment, which the browser
// never sends to a server: deflated, then base64url so that it needs no
// escaping in a URL.

// A link is text from anywhere: a few kilobytes may inflate to gigabytes, so
// inflating stops at a size no description typed in a browser reaches.
export const maxshared = 16 << 20;

async function pipe(bytes, stream, limit = Infinity) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel();
      throw new Error("too large");
    }
    chunks.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

function base64url(bytes) {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function unbase64url(s) {
  const b = atob(s.replace(/-/g, "+").replace(/_/g, "/"));
  return Uint8Array.from(b, (c) => c.charCodeAt(0));
}

/** The fragment, without "#", that carries `text`. */
export async function encode(text) {
  return "d=" + base64url(await pipe(new TextEncoder().encode(text), new CompressionStream("deflate-raw")));
}

/** The description in a fragment made by `encode`, or null if it holds none. */
export async function decode(fragment) {
  const m = /^#?d=([A-Za-z0-9_-]*)$/.exec(fragment);
  if (!m) return null;
  try {
    return new TextDecoder().decode(await pipe(unbase64url(m[1]), new DecompressionStream("deflate-raw"), maxshared));
  } catch {
    return null;  // cut short or garbled: not a description
  }
}
