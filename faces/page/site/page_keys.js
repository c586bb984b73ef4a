// The keyboard: a physical one's keys on the screen's hidden field, what a phone's keyboard types
// into that field, and the row of PC keys under the screen, each handed to the program, whose
// answer says who acts on the key (the PC, the browser, or the page: the focus moves on). Keys
// typed before the machine runs are kept for it; after the program has ended, a key reloads.
//   Tivrolan.keys.listen(): the handlers on and the field ready, at the page's start; the field
//     takes the focus where a keyboard is at hand.
//   Tivrolan.keys.started(): the program runs (each of its calls says so; the first counts).
//   Tivrolan.keys.answer(text): the answer typed so far at the program's question, which the field
//     holds for screen readers to read.
'use strict';

(() => {
  const { $, MOD, ROUTE_PC, ROUTE_LEAVE, run, stats, speaker } = Tivrolan;
  const MODIFIER_CODES = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight',
                                  'CapsLock', 'NumLock', 'ScrollLock']);
  // The phone's keyboard types into the hidden field, which holds this one character and the answer
  // typed so far (what a screen reader reads there), all selected, so that its Backspace has
  // something to delete even when nothing was typed, and the field shows no caret (whose blink
  // would cost a repaint twice a second).
  const SENTINEL = ' ';
  // The keys whose name is their place's (KeyboardEvent.key is KeyboardEvent.code).
  const NAMED_BY_PLACE = /^(Tab|Enter|Escape|Backspace|F[0-9]+)$/;
  const keyboard = $('keyboard');
  const pcKeys = $('pckeys');
  const encoder = new TextEncoder();
  let running = false;  // the machine has started: keys reach it
  let answered = '';  // the answer typed so far, as the program last showed it
  let composing = false;  // the phone's keyboard is composing a word in the field
  const early = [];  // keys typed before the machine started

  // Whether text of the page is selected (not the field's own sentinel).
  function pageTextSelected() {
    const s = window.getSelection();
    if (!s || s.isCollapsed && !String(s)) return false;
    return String(s).length > 0 && s.anchorNode !== keyboard.parentNode && !keyboard.contains(s.anchorNode);
  }

  function modifiers(e) {
    const selected = pageTextSelected();
    return (e.shiftKey ? MOD.shift : 0) | (e.ctrlKey ? MOD.ctrl : 0) | (e.altKey ? MOD.alt : 0) |
           (e.getModifierState('AltGraph') ? MOD.altGraph : 0) | (e.metaKey ? MOD.meta : 0) |
           (e.getModifierState('CapsLock') ? MOD.capsLock : 0) | (e.getModifierState('NumLock') ? MOD.numLock : 0) |
           (e.getModifierState('ScrollLock') ? MOD.scrollLock : 0) | (selected ? MOD.selection : 0);
  }

  // Writes the key event's two strings where the program reads them.
  function putKeyText(code, key) {
    const at = Module._tivrolan_key_text();
    const room = Module.HEAPU8.subarray(at, at + 256);
    const first = encoder.encodeInto(code.slice(0, 60), room.subarray(0, 127)).written;
    room[first] = 0;
    const second = encoder.encodeInto(key.slice(0, 60), room.subarray(128, 255)).written;
    room[128 + second] = 0;
    return at;
  }

  // Hands a keydown to the program; what it answers says who acts on the key.
  function sendKey(code, key, mods) {
    const at = putKeyText(code, key);
    const route = Module._tivrolan_key(at, at + 128, mods);
    if (route === ROUTE_PC) {
      ++stats.keys;
      // Sound can start now that the user has pressed a key; making the audio context takes the
      // browser a while, so that comes after this key has reached the program.
      if (!speaker.starting()) setTimeout(speaker.start, 0);
      Tivrolan.wake();
    }
    return route;
  }

  // The focus moves on from the screen to the page's first control after it (in full screen, the
  // button that leaves it).
  function leaveScreen() {
    $(document.fullscreenElement ? 'leave' : 'fullscreen').focus();
  }

  // Before the machine runs, the keys that surely are the PC's are kept for it.
  function keepEarly(e, key, mods) {
    if (mods & (MOD.ctrl | MOD.alt | MOD.meta) || ['F5', 'F6', 'F11'].includes(e.code)) return;
    e.preventDefault();
    early.push([e.code, key, mods]);
    ++stats.earlyKeys;
  }

  function started() {
    if (running) return;
    running = true;
    // Not from inside the program's own call: the keys go in once it waits.
    setTimeout(() => {
      for (const [code, key, mods] of early.splice(0)) sendKey(code, key, mods);
      Module._tivrolan_key_up(0);
    }, 0);
  }

  function onKeyDown(e) {
    if (run.failed) return;
    if (run.ended) {
      // The program is over: the next key starts it again (not a modifier, a function key or a
      // browser shortcut, which keep their usual meaning now).
      if (!MODIFIER_CODES.has(e.code) && !/^F\d+$/.test(e.code) && !e.ctrlKey && !e.altKey && !e.metaKey) {
        location.reload();
      }
      return;
    }
    // WebKitGTK names Shift+Tab's key "Unidentified" (the system's ISO_Left_Tab); the key's place
    // says which it is.
    const key = e.key === 'Unidentified' && NAMED_BY_PLACE.test(e.code) ? e.code : e.key;
    // A phone's keyboard says only "Unidentified" (or nothing) here: its text comes as input.
    if (e.isComposing || key === 'Unidentified' || key === 'Process' || !key) return;
    // A held modifier repeats in the browser; the program only wants the press.
    if (e.repeat && MODIFIER_CODES.has(e.code)) {
      e.preventDefault();
      return;
    }
    const mods = modifiers(e);
    if (!running) {
      keepEarly(e, key, mods);
      return;
    }
    const route = sendKey(e.code, key, mods);
    if (route === ROUTE_PC) {
      e.preventDefault();
    } else if (route === ROUTE_LEAVE) {
      e.preventDefault();
      leaveScreen();
    }
  }

  function onKeyUp(e) {
    if (running && !run.ended && !run.failed) Module._tivrolan_key_up(modifiers(e));
  }

  // A key of what a phone's keyboard typed: before the machine runs it is kept for it, as a
  // physical keyboard's keys are.
  function softKey(code, key) {
    if (run.ended || run.failed) return;
    if (running) {
      sendKey(code, key, 0);
    } else {
      early.push([code, key, 0]);
      ++stats.earlyKeys;
    }
  }

  // What a phone's keyboard typed into the field: its characters, Enter and Backspace (a word
  // composed by its suggestions comes whole at the end of the composition).
  function typeText(text) {
    for (const ch of text) {
      if (ch === '\n') softKey('Enter', 'Enter');
      else softKey('', ch);
    }
  }

  function onInput(e) {
    if (e.isComposing) return;
    resetField();
    if (e.inputType === 'deleteContentBackward') softKey('Backspace', 'Backspace');
    else if (e.inputType === 'deleteContentForward') softKey('Delete', 'Delete');
    else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') softKey('Enter', 'Enter');
    else if (e.data) typeText(e.data);
  }

  function onCompositionEnd(e) {
    composing = false;
    resetField();
    if (e.data) typeText(e.data);
  }

  function resetField() {
    keyboard.value = SENTINEL + answered;
    keyboard.setSelectionRange(0, keyboard.value.length);
  }

  function answer(text) {
    if (text === answered) return;
    answered = text;
    // Not in the middle of a word the phone's keyboard composes there: the field is set again at its end.
    if (!composing) resetField();
  }

  // The row of PC keys: each press is the key with its modifiers, whatever the browser would make
  // of it, and the modifiers are let go again after it. The field keeps the focus (and the phone
  // its keyboard).
  function onPcKey(e) {
    const b = e.target.closest('button');
    if (!b || !running || run.ended || run.failed) return;
    sendKey(b.dataset.code, b.dataset.key, Number(b.dataset.mods || 0) | MOD.onScreen);
    Module._tivrolan_key_up(0);
  }

  function listen() {
    // The page shows before its scripts have all come: what was typed into the field meanwhile is
    // kept for the machine, as what is typed from now on.
    const typed = keyboard.value;
    resetField();
    if (typed) typeText(typed);
    keyboard.addEventListener('focus', resetField);
    keyboard.addEventListener('keydown', onKeyDown);
    keyboard.addEventListener('keyup', onKeyUp);
    keyboard.addEventListener('input', onInput);
    keyboard.addEventListener('compositionstart', () => { composing = true; });
    keyboard.addEventListener('compositionend', onCompositionEnd);
    pcKeys.addEventListener('pointerdown', (e) => e.preventDefault());
    pcKeys.addEventListener('click', onPcKey);
    // A keyboard at hand types at once; on a touch screen a tap brings up the phone's keyboard.
    if (!matchMedia('(pointer: coarse)').matches) keyboard.focus({ preventScroll: true });
  }

  Tivrolan.keys = { listen, started, answer };
})();
