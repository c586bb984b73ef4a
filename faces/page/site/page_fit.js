// How large the PC's screen is on the page, decided before the page is first drawn (index.html
// loads this in its head, after the style) and again whenever the view changes, so that nothing
// moves once it shows: the canvas's width, the page's padding and where the row of PC keys goes,
// as properties and classes of the root element that page.css sizes everything from.
//   TivrolanFit.apply(fullscreen): sized for the view as it is now; returns { scale, whole,
//     beside, fillWidth } (scale in device pixels for each of the VGA's).
//
// The sizes are worked out in device pixels, which zooming leaves as they are (it changes the
// ratio of device pixels to CSS pixels and the view's size in CSS pixels alike): a page zoomed in
// shows the screen as large as before, never smaller, and the room kept for the status line and the
// buttons under it is a fixed number of device pixels (what is taller scrolls).
'use strict';

var TivrolanFit = (() => {
  const WIDTH = 720;
  const HEIGHT = 400;
  const PAD = 8;  // device pixels around the screen (CSS pixels on a touch screen)
  const BELOW = 80;  // device pixels kept under the screen for the status line and the buttons
  const LEAVE = 36;  // CSS pixels kept under the screen in full screen, for the button that leaves it
  // The row of PC keys on a touch screen (page.css gives these sizes): two rows of six under the
  // screen, or four rows of three beside it in landscape, as high as the view allows up to the
  // usual height of a key.
  const KEYS_BELOW_HEIGHT = 2 * 36 + 4 + 6;
  const KEYS_BESIDE_WIDTH = 3 * 48 + 2 * 4 + 6;
  const KEY_ROW = [22, 36];  // CSS pixels, beside the screen (with the gaps, 26 apart at least)
  const BESIDE_FROM = 560;  // CSS pixels of width from which a landscape view has the keys beside
  // Rows shorter than this (CSS pixels) are too small to read on a phone: the screen then takes
  // the width and the page scrolls.
  const MIN_ROW = 10;

  // Whole multiples of the VGA's pixels where one comes within a fifth of the room; else the room
  // itself, smoothed.
  function snap(fit) {
    const whole = Math.floor(fit);
    return whole >= 1 && whole / fit >= 0.8 ? whole : fit;
  }

  function measure(fullscreen) {
    const root = document.documentElement;
    const dpr = window.devicePixelRatio || 1;
    // The part of the window the phone's keyboard leaves (the visual viewport), at the size it has
    // unpinched: pinching in magnifies the page, it does not lay it out again.
    const view = window.visualViewport;
    const pinch = view && view.scale > 0 ? view.scale : 1;
    const viewWidth = Math.min(root.clientWidth || innerWidth, view ? view.width * pinch : innerWidth);
    const viewHeight = view ? view.height * pinch : innerHeight;
    if (!matchMedia('(pointer: coarse)').matches) {
      const pad = PAD / dpr;
      const roomWidth = viewWidth * dpr - 2 * PAD;
      const roomHeight = viewHeight * dpr - 2 * PAD - (fullscreen ? LEAVE * dpr : BELOW);
      const scale = snap(Math.max(0.1, Math.min(roomWidth / WIDTH, roomHeight / HEIGHT)));
      return { dpr, pad, scale, beside: false, fillWidth: false, keyRow: KEY_ROW[1] };
    }
    // A touch screen: sized in CSS pixels (pinching zooms the view, not the page), the keys beside
    // the screen in landscape, where the height is short.
    const pad = PAD / 2;
    const beside = viewWidth > viewHeight && viewWidth >= BESIDE_FROM;
    const roomWidth = viewWidth - 2 * pad - (beside ? KEYS_BESIDE_WIDTH : 0);
    const roomHeight = viewHeight - 2 * pad - (beside ? 0 : KEYS_BELOW_HEIGHT);
    const byWidth = roomWidth / WIDTH;
    let fit = Math.max(0.1, Math.min(byWidth, roomHeight / HEIGHT));
    const fillWidth = beside && fit * 16 < MIN_ROW && byWidth > fit;
    if (fillWidth) fit = byWidth;
    const keyRow = Math.max(KEY_ROW[0], Math.min(KEY_ROW[1], Math.floor((viewHeight - 2 * pad - 3 * 4) / 4)));
    return { dpr, pad, scale: snap(fit * dpr), beside, fillWidth, keyRow };
  }

  function apply(fullscreen) {
    const root = document.documentElement;
    // In full screen the page under it keeps no scroll bar's room: the screen is sized for, and
    // centred in, the whole of the display.
    root.classList.toggle('full', fullscreen);
    const m = measure(fullscreen);
    const whole = Number.isInteger(m.scale);
    root.style.setProperty('--screen-width', `${WIDTH * m.scale / m.dpr}px`);
    root.style.setProperty('--pad', `${m.pad}px`);
    root.style.setProperty('--key-row', `${m.keyRow}px`);
    root.classList.toggle('whole', whole);
    root.classList.toggle('beside', m.beside);
    return { scale: m.scale, whole, beside: m.beside, fillWidth: m.fillWidth };
  }

  apply(false);
  return { apply };
})();
