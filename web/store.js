// What the page keeps in the browser's storage: the description being
// edited, and a history of the recent descriptions that something else
// replaced (an example, a share link, an entry of the history itself).

const textkey = "mervik-playground:description";
const historykey = "mervik-playground:history";
const historysize = 20;
// A history entry larger than this is left out: the store holds about 5 MB
// in all, and the description itself comes first.
const maxentry = 256 << 10;

export class Store {
  /** `storage` is localStorage (or a stand-in); `tell` shows a note to the user. */
  constructor(storage, tell) {
    this.storage = storage;
    this.tell = tell;
    this.held = false;
    this.timer = null;
    this.failed = false;
  }

  load() {
    try {
      return this.storage.getItem(textkey);
    } catch {
      return null;
    }
  }

  // A text that came from a link is kept only once the page has shown it:
  // a link that breaks the page must not break every later visit too.
  holdUntilShown() {
    this.held = true;
  }

  allow() {
    this.held = false;
  }

  /**
   * Keeps `text` for the next visit.  When the store is full the copy kept
   * before stays as it was, and the user is told that this one is not kept.
   */
  keep(text) {
    if (this.held) return false;
    try {
      this.storage.setItem(textkey, text);
    } catch {
      this.failed = true;
      this.tell("This description is too large for the browser's storage: it is not kept, and a reload " +
        "brings back the copy kept before.  Download it to keep it.");
      return false;
    }
    if (this.failed) {
      this.failed = false;
      this.tell(null);
    }
    return true;
  }

  /** Keeps the text that `get` gives once typing has paused. */
  keepsoon(get) {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.keep(get()), 400);
  }

  history() {
    try {
      const list = JSON.parse(this.storage.getItem(historykey) || "[]");
      return Array.isArray(list) ? list.filter((e) => e && typeof e.text === "string") : [];
    } catch {
      return [];
    }
  }

  /** Puts `text` at the top of the history (once; empty texts are not kept). */
  remember(text) {
    if (!text || !text.trim() || text.length > maxentry) return;
    let list = [{ text, when: Date.now() }, ...this.history().filter((e) => e.text !== text)].slice(0, historysize);
    // A full store drops the oldest entries first, never the description.
    while (list.length) {
      try {
        this.storage.setItem(historykey, JSON.stringify(list));
        return;
      } catch {
        list = list.slice(0, -1);
      }
    }
  }
}
