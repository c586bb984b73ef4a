#include "faces/terminal/capabilities.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

// ncurses' terminfo interface; its header defines a macro for every capability, so it comes last.
#include <term.h>

namespace faces {

namespace {

bool Starts(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// A string capability with its padding ("$<5>") taken out: the program writes to terminals that
// keep up, and padding is never needed there.
std::string StringCap(const char* name) {
  const char* v = tigetstr(name);
  if (v == nullptr || v == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (const char* p = v; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = p + 2;
      while (*close && *close != '>') ++close;
      if (*close == '>') {
        p = close;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

bool FlagCap(const char* name) {
  return tigetflag(name) > 0;
}

// Facts about terminals that do more than their entries say.
struct Facts {
  bool sixteenColors = false;  // the bright colours 90-97 and 100-107
  bool backColorErase = false;
};
Facts FactsFor(std::string_view term) {
  Facts f;
  // xterm has the bright colours where its plain entry says 8, and so have the many terminals
  // that answer to that name; other xterm entries (xterm-color, xterm-mono, xterm-16color) are
  // taken at their word.
  if (term == "xterm" || term == "xterm-new") f.sixteenColors = true;
  // tmux fills erased cells with the background in effect (its own entries do not say so), under
  // its own names and under screen's, which it answers to by default.
  const char* tmux = std::getenv("TMUX");
  if (Starts(term, "tmux") || (Starts(term, "screen") && tmux && *tmux)) f.backColorErase = true;
  return f;
}

LineDrawing LineDrawingFrom(const TerminfoEntry& entry) {
  LineDrawing ld;
  ld.on = entry.smacs;
  ld.off = entry.rmacs;
  for (size_t i = 0; i + 1 < entry.acsc.size(); i += 2) {
    const auto vt = static_cast<unsigned char>(entry.acsc[i]);
    const char shown = entry.acsc[i + 1];
    // Only printable bytes: a control byte in a broken entry would move the cursor.
    if (vt < 128 && static_cast<unsigned char>(shown) >= 0x20 && shown != 0x7F) ld.map[vt] = shown;
  }
  return ld;
}

}  // namespace

TerminfoEntry ReadTerminfo(const char* term) {
  TerminfoEntry entry;
  if (term == nullptr || *term == '\0') return entry;
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != 0) return entry;
  entry.found = true;
  entry.colors = tigetnum("colors");
  entry.bce = FlagCap("bce");
  entry.rgb = FlagCap("RGB") || FlagCap("Tc");
  entry.rep = StringCap("rep");
  entry.smcup = StringCap("smcup");
  entry.rmcup = StringCap("rmcup");
  entry.cursorShape = StringCap("Ss");
  entry.cursorReset = StringCap("Se");
  entry.smacs = StringCap("smacs");
  entry.rmacs = StringCap("rmacs");
  entry.enacs = StringCap("enacs");
  entry.acsc = StringCap("acsc");
  del_curterm(cur_term);
  return entry;
}

TerminalCaps DecideCapabilities(const char* term, const TerminfoEntry& entry, const char* colorterm,
                                bool utf8, const char* noColor) {
  const std::string_view name = term ? term : "";
  const std::string_view ct = colorterm ? colorterm : "";
  TerminalCaps caps;
  caps.features.glyphs = utf8 ? GlyphSet::Utf8 : GlyphSet::Ascii;
  if (!entry.found) {
    // A conservative set: 8 colours and bold, the cursor moved and nothing else assumed.
    caps.features.cursorShapes = CursorShapes::None;
    if (noColor && *noColor) caps.colors = ColorMode::Mono;
    return caps;
  }
  caps.known = true;
  const Facts facts = FactsFor(name);
  const bool linux = name == "linux" || Starts(name, "linux-");
  // A terminal with fewer than 8 colours (colors#-1: none at all, as vt100, vt220 and xterm-mono
  // say) gets the monochrome picture, and so does every terminal where NO_COLOR asks for it.
  if ((noColor && *noColor) || (entry.colors < 8 && !facts.sixteenColors))
    caps.colors = ColorMode::Mono;
  else if (linux)
    caps.colors = ColorMode::Ansi8;
  else if (ct == "truecolor" || ct == "24bit" || entry.rgb)
    caps.colors = ColorMode::TrueColor;
  else if (entry.colors >= 16 || facts.sixteenColors)
    caps.colors = ColorMode::Ansi16;
  else
    caps.colors = ColorMode::Ansi8;
  caps.features.erase = entry.bce || facts.backColorErase;
  caps.features.repeat = !entry.rep.empty();
  caps.features.cursorShapes = linux                        ? CursorShapes::LinuxConsole
                               : !entry.cursorShape.empty() ? CursorShapes::Decscusr
                                                            : CursorShapes::None;
  caps.cursorReset = entry.cursorReset;
  // The Linux console has neither synchronized output nor a keyboard protocol: nothing to ask.
  caps.askModes = !linux;
  if (!entry.smcup.empty() && !entry.rmcup.empty()) {
    caps.enterScreen = entry.smcup;
    caps.leaveScreen = entry.rmcup;
  }
  if (!utf8 && !entry.smacs.empty() && !entry.rmacs.empty() && !entry.acsc.empty()) {
    caps.features.glyphs = GlyphSet::LineDrawing;
    caps.features.lineDrawing = LineDrawingFrom(entry);
    caps.enacs = entry.enacs;
  }
  return caps;
}

std::string TerminalCaps::EnterModes() const {
  // The alternate screen first: entering it saves the character sets, which leaving restores.
  std::string s = enterScreen;
  if (features.glyphs == GlyphSet::LineDrawing) s += enacs;
  return s;
}

void TerminalCaps::LearnCursorStyle(int style) {
  if (features.cursorShapes == CursorShapes::LinuxConsole) return;
  features.cursorShapes = CursorShapes::Decscusr;
  cursorStyle = style;
}

std::string TerminalCaps::LeaveModes() const {
  std::string s;
  if (features.glyphs == GlyphSet::LineDrawing) s += features.lineDrawing.off;
  switch (features.cursorShapes) {
    case CursorShapes::Decscusr:
      if (cursorStyle >= 0) {
        s += "\x1b[";
        AppendNumber(s, cursorStyle);
        s += " q";
      } else {
        s += cursorReset.empty() ? std::string_view("\x1b[0 q") : std::string_view(cursorReset);
      }
      break;
    case CursorShapes::LinuxConsole:
      s += "\x1b[?0c";
      break;
    case CursorShapes::None:
      break;
  }
  return s;
}

}  // namespace faces
