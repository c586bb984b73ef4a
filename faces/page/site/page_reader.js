// The screen as text for screen readers: the 25 rows in full, a log of what is news on them, which
// a screen reader says as it comes (the last few pieces kept), and the answer being typed, which
// the screen's text field holds.
//   Tivrolan.reader.text(rowsAt, rowsLength, newsAt, newsLength, answerAt, answerLength): the rows,
//     the news and the answer as the program writes them (UTF-8 in its memory; no news when
//     `newsLength` is 0).
'use strict';

(() => {
  const { $, stats, keys } = Tivrolan;
  const LOG_ENTRIES = 30;
  const news = $('news');
  const rows = $('rows');
  const decoder = new TextDecoder();

  // A line of the log for each line of the news.
  function text(rowsAt, rowsLength, newsAt, newsLength, answerAt, answerLength) {
    rows.textContent = decoder.decode(Module.HEAPU8.subarray(rowsAt, rowsAt + rowsLength));
    keys.answer(decoder.decode(Module.HEAPU8.subarray(answerAt, answerAt + answerLength)));
    if (!newsLength) return;
    const said = decoder.decode(Module.HEAPU8.subarray(newsAt, newsAt + newsLength));
    stats.news.push(said);
    const entry = document.createElement('div');
    for (const line of said.split('\n')) {
      const p = document.createElement('p');
      p.textContent = line;
      entry.appendChild(p);
    }
    news.appendChild(entry);
    while (news.childElementCount > LOG_ENTRIES) news.firstElementChild.remove();
  }

  Tivrolan.reader = { text };
})();
