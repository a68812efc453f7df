// Zoom and pan of the preview: the wheel zooms about the pointer, a drag
// pans, two fingers pinch; the buttons zoom in steps, fit the drawing into
// the pane or show it at 100 % (a point as 96/72 CSS pixels, as a browser
// shows a page at 100 %); the keyboard does the same on the focused pane.

const minscale = 0.05, maxscale = 16, step = 1.25;

export class Zoom {
  /**
   * `viewport` clips and receives the gestures, `img` is moved inside it,
   * `level` shows the zoom; `onsettle` runs once the zoom has stayed put.
   */
  constructor(viewport, img, level, onsettle) {
    Object.assign(this, { viewport, img, level, onsettle });
    this.scale = 1;
    this.x = 0;
    this.y = 0;
    this.w = 0;  // the drawing's size at 100 %, in CSS pixels
    this.h = 0;
    this.fitting = true;  // fit again whenever the drawing or the pane changes
    this.pointers = new Map();
    this.settle = null;
    this.wire();
  }

  wire() {
    const v = this.viewport;
    v.addEventListener("wheel", (e) => {
      e.preventDefault();
      // Pinching on a touchpad comes as a wheel with Ctrl, in finer steps.
      const k = e.ctrlKey ? 0.01 : 0.002;
      const r = v.getBoundingClientRect();
      this.zoomabout(Math.exp(-e.deltaY * k), e.clientX - r.left, e.clientY - r.top);
    }, { passive: false });
    v.addEventListener("pointerdown", (e) => {
      v.setPointerCapture(e.pointerId);
      this.pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
    });
    v.addEventListener("pointermove", (e) => this.move(e));
    const up = (e) => this.pointers.delete(e.pointerId);
    v.addEventListener("pointerup", up);
    v.addEventListener("pointercancel", up);
    v.addEventListener("keydown", (e) => this.key(e));
    new ResizeObserver(() => this.refit()).observe(v);
    const button = (id, f) => document.getElementById(id)?.addEventListener("click", f);
    button("zoom-in", () => this.zoomabout(step));
    button("zoom-out", () => this.zoomabout(1 / step));
    button("zoom-fit", () => this.fit());
    button("zoom-100", () => this.actual());
  }

  move(e) {
    const last = this.pointers.get(e.pointerId);
    if (!last) return;
    const r = this.viewport.getBoundingClientRect();
    if (this.pointers.size === 2) {
      const [a, b] = [...this.pointers.entries()];
      const other = a[0] === e.pointerId ? b[1] : a[1];
      const before = Math.hypot(last.x - other.x, last.y - other.y);
      const after = Math.hypot(e.clientX - other.x, e.clientY - other.y);
      if (before > 0) this.zoomabout(after / before, (e.clientX + other.x) / 2 - r.left, (e.clientY + other.y) / 2 - r.top);
    } else {
      this.panby(e.clientX - last.x, e.clientY - last.y);
    }
    this.pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
  }

  key(e) {
    const pan = { ArrowLeft: [40, 0], ArrowRight: [-40, 0], ArrowUp: [0, 40], ArrowDown: [0, -40] }[e.key];
    if (pan) this.panby(...pan);
    else if (e.key === "+" || e.key === "=") this.zoomabout(step);
    else if (e.key === "-") this.zoomabout(1 / step);
    else if (e.key === "0") this.actual();
    else if (e.key === "f") this.fit();
    else return;
    e.preventDefault();
  }

  /** A new drawing, `w` by `h` CSS pixels at 100 %. */
  setpicture(w, h) {
    this.w = w;
    this.h = h;
    if (this.fitting) this.fit();
    else this.apply();
  }

  /** The whole drawing in the pane, at 100 % at most. */
  fit() {
    if (!this.w || !this.h) return;
    const pad = 16;
    const vw = Math.max(this.viewport.clientWidth - 2 * pad, 1), vh = Math.max(this.viewport.clientHeight - 2 * pad, 1);
    this.scale = Math.max(minscale, Math.min(1, vw / this.w, vh / this.h));
    this.x = Math.max(pad, (this.viewport.clientWidth - this.w * this.scale) / 2);
    this.y = pad;
    this.fitting = true;
    this.apply();
  }

  /** 100 %, with the drawing's top left corner in view. */
  actual() {
    this.scale = 1;
    this.x = 16;
    this.y = 16;
    this.fitting = false;
    this.apply();
  }

  refit() {
    if (this.fitting) this.fit();
  }

  /** Zooms by `factor`, keeping the point (`cx`, `cy`) of the pane where it is. */
  zoomabout(factor, cx = this.viewport.clientWidth / 2, cy = this.viewport.clientHeight / 2) {
    const scale = Math.min(maxscale, Math.max(minscale, this.scale * factor));
    this.x = cx - ((cx - this.x) * scale) / this.scale;
    this.y = cy - ((cy - this.y) * scale) / this.scale;
    this.scale = scale;
    this.fitting = false;
    this.apply();
  }

  panby(dx, dy) {
    this.x += dx;
    this.y += dy;
    this.fitting = false;
    this.apply();
  }

  apply() {
    // Some of the drawing always stays in the pane, however far it is moved.
    const keep = 40, vw = this.viewport.clientWidth, vh = this.viewport.clientHeight;
    this.x = Math.min(vw - keep, Math.max(keep - this.w * this.scale, this.x));
    this.y = Math.min(vh - keep, Math.max(keep - this.h * this.scale, this.y));
    // Laid out at the zoomed size rather than scaled as a picture: an SVG is
    // then drawn afresh at that size, sharp at any zoom.
    this.img.style.width = `${this.w * this.scale}px`;
    this.img.style.height = `${this.h * this.scale}px`;
    this.img.style.transform = `translate(${this.x}px, ${this.y}px)`;
    this.viewport.dataset.zoom = String(this.scale);
    this.level.textContent = `${Math.round(this.scale * 100)} %`;
    clearTimeout(this.settle);
    this.settle = setTimeout(() => this.onsettle?.(), 300);
  }
}
