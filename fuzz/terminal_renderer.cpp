// The terminal renderer on any sequence of frames, played into a model terminal.
//
// The model knows only what a VT-style terminal does with the bytes the renderer may send: printable
// UTF-8, CR, LF and BS as moves, and CSI sequences, among them the erases (in the background colour
// in effect, the cursor staying put) and the repeat of the glyph just written where the renderer was
// told the terminal has them. Any other control byte, a C1 control, broken UTF-8, a repeat that does
// not directly follow a glyph, or a glyph or relative move while the cursor stands past the last
// column (where terminals differ) stops the run. The first byte also picks 24 rows (of the PC's
// 25) and the DEC line-drawing set with ASCII, where no byte above 7Fh may go out. After every frame each
// cell must show the glyph and colours of its PC cell, and the hardware cursor must be where and as the BIOS
// describes it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "faces/terminal/charset.h"
#include "faces/terminal/render.h"
#include "pc/cp437.h"

namespace {

using faces::ScreenRenderer;
using pc::kCells;
constexpr int kCols = pc::kColumns;

// ANSI colour number -> PC colour number.
constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct ModelCell {
  std::string glyph;  // empty: unknown
  int fg = -1, bg = -1;
};

struct Model {
  bool linuxConsole = false;
  faces::TerminalFeatures features;
  int rows = 25;             // the terminal's rows: 25, or 24 of the PC's
  bool lineDrawing = false;  // G0 is the DEC line-drawing set (ESC ( 0)
  std::string lastGlyph;     // the glyph a repeat would repeat; empty after anything else
  std::array<ModelCell, kCells> cells;
  int row = -1, col = -1;  // -1: unknown
  int fg = -1, bg = -1, bold = 0;
  bool cursorShown = false;
  int cursorShape = -1;  // 0 underline, 1 block

  bool Known() const { return row >= 0 && col >= 0 && col < kCols; }

  void Sgr(const std::vector<int>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      const int v = p[i] < 0 ? 0 : p[i];
      if (v == 0) {
        fg = bg = -1;
        bold = 0;
      } else if (v == 1 && linuxConsole) {
        bold = 8;
      } else if (v == 22 && linuxConsole) {
        bold = 0;
      } else if (v >= 30 && v <= 37) {
        fg = kPc[v - 30];
      } else if (v >= 90 && v <= 97 && !linuxConsole) {
        fg = kPc[v - 90] + 8;
      } else if (v >= 40 && v <= 47) {
        bg = kPc[v - 40];
      } else {
        std::abort();  // nothing else is ever needed
      }
    }
  }

  void Csi(std::string_view params, char final) {
    const bool priv = !params.empty() && params[0] == '?';
    if (priv) params.remove_prefix(1);
    const bool space = !params.empty() && params.back() == ' ';
    if (space) params.remove_suffix(1);
    std::vector<int> p;
    int v = -1;
    for (char c : params) {
      if (c >= '0' && c <= '9') {
        v = (v < 0 ? 0 : v) * 10 + (c - '0');
      } else if (c == ';') {
        p.push_back(v);
        v = -1;
      } else {
        std::abort();
      }
    }
    p.push_back(v);
    const int n = p[0] <= 0 ? 1 : p[0];
    if (space) {
      if (final != 'q' || priv) std::abort();
      cursorShape = p[0] == 1 ? 1 : p[0] == 3 ? 0 : (std::abort(), 0);
      return;
    }
    if (priv) {
      if (final == 'h' || final == 'l') {
        if (p[0] == 25)
          cursorShown = final == 'h';
        else if (p[0] != 2026)
          std::abort();
      } else if (final == 'c' && linuxConsole) {
        cursorShape = p[0] == 4 ? 1 : p[0] == 2 ? 0 : (std::abort(), 0);
      } else {
        std::abort();
      }
      return;
    }
    switch (final) {
      case 'H':
        row = (p[0] <= 0 ? 1 : p[0]) - 1;
        col = (p.size() < 2 || p[1] <= 0 ? 1 : p[1]) - 1;
        if (row >= rows || col >= kCols) std::abort();
        break;
      case 'A':
      case 'B':
      case 'C':
      case 'D':
        if (!Known()) std::abort();
        row += final == 'A' ? -n : final == 'B' ? n : 0;
        col += final == 'D' ? -n : final == 'C' ? n : 0;
        if (row < 0 || row >= rows || col < 0 || col >= kCols) std::abort();
        break;
      case 'm':
        Sgr(p);
        break;
      case 'K':
      case 'J': {
        // Erasing the whole screen is the one erase that does not depend on where the cursor is.
        const bool whole = final == 'J' && p[0] == 2;
        if (!features.erase || (!whole && !Known()) || (p[0] > 0 && !whole)) std::abort();
        const int from = whole ? 0 : row * kCols + col;
        const int to = final == 'K' ? (row + 1) * kCols : rows * kCols;
        for (int k = from; k < to; ++k) cells[static_cast<size_t>(k)] = ModelCell{" ", -1, bg};
        break;
      }
      default:
        std::abort();
    }
  }

  void Repeat(std::string_view params, const std::string& glyph) {
    // Only single-byte glyphs: tmux ignores a repeat after any other.
    if (!features.repeat || glyph.size() - (glyph.starts_with("dec:") ? 4 : 0) != 1) std::abort();
    int n = 0;
    for (char c : params) {
      if (c < '0' || c > '9') std::abort();
      n = n * 10 + (c - '0');
      if (n > kCols) std::abort();  // never more than a row
    }
    for (n = n == 0 ? 1 : n; n > 0; --n) Glyph(glyph);
  }

  void Glyph(std::string_view g) {
    if (!Known()) std::abort();
    ModelCell& c = cells[static_cast<size_t>(row * kCols + col)];
    c.glyph = std::string(g);
    c.fg = fg < 0 ? -1 : (linuxConsole ? fg | bold : fg);
    c.bg = bg;
    ++col;  // past the last column the position is the terminal's own business
    if (col == kCols) row = col = -1;
  }

  void Play(std::string_view out) {
    size_t i = 0;
    while (i < out.size()) {
      const auto b = static_cast<uint8_t>(out[i]);
      if (b == 0x1B && i + 1 < out.size() && out[i + 1] == '(') {
        // The character sets: only where the renderer was told of them.
        if (features.glyphs != faces::GlyphSet::LineDrawing || i + 2 >= out.size()) std::abort();
        if (out[i + 2] != '0' && out[i + 2] != 'B') std::abort();
        lineDrawing = out[i + 2] == '0';
        lastGlyph.clear();
        i += 3;
      } else if (b == 0x1B) {
        if (i + 1 >= out.size() || out[i + 1] != '[') std::abort();
        size_t j = i + 2;
        while (j < out.size() && static_cast<uint8_t>(out[j]) >= 0x20 && static_cast<uint8_t>(out[j]) <= 0x3F)
          ++j;
        if (j >= out.size() || out[j] < 0x40 || out[j] > 0x7E) std::abort();
        const std::string repeated = std::move(lastGlyph);
        lastGlyph.clear();
        if (out[j] == 'b')
          Repeat(out.substr(i + 2, j - i - 2), repeated);
        else
          Csi(out.substr(i + 2, j - i - 2), out[j]);
        i = j + 1;
      } else if (b == '\r') {
        lastGlyph.clear();
        if (row < 0) std::abort();
        col = 0;
        ++i;
      } else if (b == '\n') {
        lastGlyph.clear();
        if (!Known() || row + 1 >= rows) std::abort();
        ++row;
        ++i;
      } else if (b == '\b') {
        lastGlyph.clear();
        if (!Known() || col == 0) std::abort();
        --col;
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        std::abort();  // a raw control byte
      } else {
        size_t len = b < 0x80             ? 1
                     : (b & 0xE0) == 0xC0 ? 2
                     : (b & 0xF0) == 0xE0 ? 3
                     : (b & 0xF8) == 0xF0 ? 4
                                          : 0;
        if (len == 0 || i + len > out.size()) std::abort();
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
          const auto c = static_cast<uint8_t>(out[i + k]);
          if ((c & 0xC0) != 0x80) std::abort();
          cp = cp << 6 | (c & 0x3F);
        }
        if (cp >= 0x80 && cp < 0xA0) std::abort();  // a C1 control
        // Nothing but ASCII to a terminal that does not decode UTF-8.
        if (len > 1 && features.glyphs != faces::GlyphSet::Utf8) std::abort();
        const std::string g = (lineDrawing && b != ' ' ? "dec:" : "") + std::string(out.substr(i, len));
        Glyph(g);
        lastGlyph = g;
        i += len;
      }
    }
  }
};

bool Blank(uint8_t ch) {
  return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

// What the model terminal holds for a glyph in the renderer's glyph set.
std::string Expected(uint8_t ch, const faces::TerminalFeatures& f) {
  if (f.glyphs == faces::GlyphSet::Utf8) return std::string(pc::Cp437Glyph(ch));
  const faces::NarrowGlyph g = faces::NarrowGlyphFor(ch, f.lineDrawing);
  return (g.lineDrawing ? "dec:" : "") + std::string(1, g.byte);
}

void CheckFrame(const Model& model, const uint16_t* cells, const pc::Cursor& cursor, bool hidden) {
  for (int i = 0; i < model.rows * kCols; ++i) {
    const ModelCell& shown = model.cells[static_cast<size_t>(i)];
    uint8_t ch = static_cast<uint8_t>(cells[i]);
    const uint8_t attr = static_cast<uint8_t>(cells[i] >> 8);
    if ((attr & 0x80) && hidden) ch = ' ';
    if (Blank(ch)) {
      if (shown.glyph != " ") std::abort();
    } else {
      if (shown.glyph != Expected(ch, model.features)) std::abort();
      if (shown.fg != (attr & 0x0F)) std::abort();
    }
    if (shown.bg != ((attr >> 4) & 7)) std::abort();
  }
  if (model.cursorShown != cursor.visible) std::abort();
  if (cursor.visible) {
    if (model.row != cursor.row || model.col != cursor.col) std::abort();
    if (model.cursorShape != (cursor.block ? 1 : 0)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool linux = data[0] % 3 == 0;
  const auto mode = linux ? faces::ColorMode::Ansi8 : faces::ColorMode::Ansi16;
  ScreenRenderer renderer(mode);
  renderer.SetSyncOutput(data[0] & 0x10);
  faces::TerminalFeatures features;
  features.erase = (data[0] & 0x20) != 0;
  features.repeat = (data[0] & 0x40) != 0;
  features.cursorShapes = linux ? faces::CursorShapes::LinuxConsole : faces::CursorShapes::Decscusr;
  if (data[0] & 0x08) {
    // xterm's line-drawing set, as its terminfo entry gives it; without the board of squares and the
    // solid block, so that their stand-ins come up too.
    features.glyphs = faces::GlyphSet::LineDrawing;
    features.lineDrawing.on = "\x1b(0";
    features.lineDrawing.off = "\x1b(B";
    for (const char c : std::string_view("`afgijklmnopqrstuvwxyz{|}~"))
      features.lineDrawing.map[static_cast<size_t>(c)] = c;
  }
  const int rows = data[0] & 0x04 ? 24 : 25;
  renderer.SetRows(rows);
  renderer.SetFeatures(features);
  Model model;
  model.linuxConsole = linux;
  model.rows = rows;
  model.features = features;
  std::array<uint16_t, kCells> cells;
  cells.fill(0x0720);

  // Each frame: a control byte (blink phase, invalidation, cursor), a cursor (column, row, shape
  // lines), then a number of changes, each a cell position, a run length and a cell word.
  size_t i = 1;
  std::string out;
  while (i + 5 <= size) {
    const uint8_t control = data[i];
    pc::Cursor cursor =
        pc::DecodeCursor(data[i + 1] % 82, data[i + 2] % 26, data[i + 4] & 0x3F, data[i + 3] & 0x3F);
    if (cursor.row >= rows) cursor.visible = false;  // below the rows shown
    i += 5;
    if (control & 0x40) {
      renderer.Invalidate();
      model = Model{.linuxConsole = model.linuxConsole, .features = features, .rows = rows};
    }
    const int changes = control & 0x0F;
    for (int k = 0; k < changes && i + 5 <= size; ++k, i += 5) {
      const int at = (data[i] | data[i + 1] << 8) % kCells;
      const int run = 1 + data[i + 2] % 90;
      const auto word = static_cast<uint16_t>(data[i + 3] | data[i + 4] << 8);
      for (int r = 0; r < run && at + r < kCells; ++r) cells[static_cast<size_t>(at + r)] = word;
    }
    out.clear();
    renderer.Render(cells.data(), cursor, control & 0x80, out);
    model.Play(out);
    CheckFrame(model, cells.data(), cursor, control & 0x80);
  }
  return 0;
}
