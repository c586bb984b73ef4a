#include "console/line_editor.h"

#include <algorithm>
#include <optional>

#include "console/error_report.h"
#include "console/tones.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "pc/run_error.h"

namespace console {

namespace {

// At most this many characters waiting in the keyboard buffer are taken in and echoed together
// (the characters of a paste all are, however many).
constexpr size_t kTypeAheadGroup = 16;

constexpr int kColumns = pc::kColumns;
// The console scrolls rows 1 to kScrollRows; the last row never scrolls.
constexpr int kScrollRows = pc::kRows - 1;

// The scan code of a key word: all the editor looks at in an extended key.
constexpr uint8_t Scan(uint16_t word) {
  return static_cast<uint8_t>(word >> 8);
}

enum class Action {
  Type,  // a character key
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  WordLeft,
  WordRight,
  Home,
  End,
  DeleteToEnd,
  Clear,
  Tab,
  ToggleInsert,
  ToggleKeyLine,
  Break,
  Ignore,
  Refuse,  // the bell, nothing else
};

// An extended key by its scan code: the editing keys, the function keys (ignored) and the rest
// (refused).
Action ClassifyExtended(uint8_t sc) {
  namespace key = pc::key;
  switch (sc) {
    case Scan(key::kHome):
      return Action::Home;
    case Scan(key::kLeft):
      return Action::Left;
    case Scan(key::kRight):
      return Action::Right;
    case Scan(key::kEnd):
      return Action::End;
    case Scan(key::kIns):
      return Action::ToggleInsert;
    case Scan(key::kDel):
      return Action::Delete;
    case Scan(key::kCtrlLeft):
      return Action::WordLeft;
    case Scan(key::kCtrlRight):
      return Action::WordRight;
    case Scan(key::kCtrlEnd):
      return Action::DeleteToEnd;
    default:
      break;
  }
  if ((sc >= Scan(key::F(1)) && sc <= Scan(key::F(10))) || sc == Scan(key::kF11) || sc == Scan(key::kF12)) {
    return Action::Ignore;
  }
  return Action::Refuse;
}

// A key with a character: the control characters the editor knows, the other ones (refused) and
// the characters it types.
Action ClassifyCharacter(uint8_t ch) {
  switch (ch) {
    case 13:
      return Action::Enter;
    case 8:
      return Action::Backspace;
    case 29:  // Ctrl+]
      return Action::Left;
    case 28:  // Ctrl+backslash
      return Action::Right;
    case 2:  // Ctrl+B
      return Action::WordLeft;
    case 6:  // Ctrl+F
      return Action::WordRight;
    case 11:  // Ctrl+K
      return Action::Home;
    case 14:  // Ctrl+N
      return Action::End;
    case 5:  // Ctrl+E
      return Action::DeleteToEnd;
    case 27:
    case 21:  // Ctrl+U
      return Action::Clear;
    case 9:
      return Action::Tab;
    case 18:  // Ctrl+R
      return Action::ToggleInsert;
    case 20:  // Ctrl+T
      return Action::ToggleKeyLine;
    case 3:  // Ctrl+C
      return Action::Break;
    case 10:  // line feed
      return Action::Ignore;
    default:
      break;
  }
  return ch < 32 ? Action::Refuse : Action::Type;
}

Action Classify(uint16_t word) {
  if (pc::key::IsExtendedKey(word)) return ClassifyExtended(Scan(word));
  return ClassifyCharacter(static_cast<uint8_t>(word));
}

bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Redirected standard input: whether the last line end read was a CR, so that an LF right after
// it belongs to the same line end. The line editor's part of the run.
struct StdinState {
  bool afterCR = false;
};

StdinState& Stdin() {
  return pc::Current().Run().Get<StdinState>();
}

// The text being edited and where it stands on the screen. Character i of the text is in the
// cell i cells on from the start cell, running on over the row ends.
class Editor {
 public:
  explicit Editor(size_t maxLength)
      : startRow_(State().CursorRow),
        startCol_(State().CursorCol),
        maxLength_(std::min(maxLength, kMaxLineLength)) {
    if (startCol_ > kColumns) {
      // The cursor stood past the end of a row: the line starts on the next one.
      NewLine();
      startRow_ = State().CursorRow;
      startCol_ = State().CursorCol;
    }
  }

  const Text& text() const { return text_; }

  void Act(Action action, std::string_view typed) {
    switch (action) {
      case Action::Type:
        Type(typed);
        break;
      case Action::Backspace:
        if (pos_ > 0) {
          --pos_;
          Erase(pos_, 1);
        } else {
          Erase(0, 1);
        }
        break;
      case Action::Delete:
        Erase(pos_, 1);
        break;
      case Action::Left:
        if (pos_ > 0) --pos_;
        break;
      case Action::Right:
        if (pos_ < text_.size()) {
          ++pos_;
        } else {
          Type(" ");
        }
        break;
      case Action::WordLeft:
        WordLeft();
        break;
      case Action::WordRight:
        WordRight();
        break;
      case Action::Home:
        pos_ = 0;
        break;
      case Action::End:
        pos_ = text_.size();
        break;
      case Action::DeleteToEnd:
        Erase(pos_, text_.size() - std::min(pos_, text_.size()));
        break;
      case Action::Clear:
        pos_ = 0;
        Erase(0, text_.size());
        break;
      case Action::Tab:
        Type(Text(8 - pos_ % 8, ' '));
        break;
      case Action::ToggleInsert:
        insert_ = !insert_;
        break;
      case Action::ToggleKeyLine:
        State().KeyLineOn = !State().KeyLineOn;
        DrawKeyLine();
        break;
      case Action::Refuse:
        Beep();
        break;
      case Action::Enter:
      case Action::Break:
      case Action::Ignore:
        break;
    }
  }

  // Appends a character of standard input as it came, control codes included.
  void Append(uint8_t byte) {
    if (text_.size() >= maxLength_) {
      Beep();
      return;
    }
    pos_ = text_.size();
    Type(std::string_view(reinterpret_cast<const char*>(&byte), 1));
  }

  // Cursor shape for the mode the adapter runs in: an underline, or the lower half in insert mode.
  void ShowAtPosition() {
    PlaceConsoleCursor(pos_, false);
    const bool mono = pc::Peek(pc::kBiosData + pc::bda::kVideoMode) == 7;
    const uint8_t bottom = mono ? 12 : 7;
    ShowCursor(insert_ ? 4 : bottom, bottom);
  }

  // The console cursor goes just past the last character (column 81 when that is column 80).
  void Finish() {
    PlaceConsoleCursor(text_.size(), true);
    HideCursor();
  }

 private:
  // The text grows by the characters `typed` at the position; refused whole with the bell when the
  // line would get longer than it may be.
  void Type(std::string_view typed) {
    const size_t grown = insert_ ? text_.size() + typed.size() : std::max(text_.size(), pos_ + typed.size());
    if (grown > maxLength_) {
      Beep();
      return;
    }
    const size_t from = pos_;
    if (insert_) {
      text_.insert(pos_, typed);
    } else {
      text_.resize(grown);
      text_.replace(pos_, typed.size(), typed);
    }
    pos_ += typed.size();
    Redraw(from);
  }

  void Erase(size_t at, size_t count) {
    if (at >= text_.size() || count == 0) return;
    text_.erase(at, count);
    Redraw(at);
  }

  void WordLeft() {
    size_t p = pos_;
    while (p > 0 && !IsWordChar(text_[p - 1])) --p;
    if (p == 0) return;  // no word before the position: it stays
    while (p > 0 && IsWordChar(text_[p - 1])) --p;
    pos_ = p;
  }

  void WordRight() {
    size_t p = pos_;
    while (p < text_.size() && IsWordChar(text_[p])) ++p;
    while (p < text_.size() && !IsWordChar(text_[p])) ++p;
    if (p == text_.size()) return;  // no word after the position: it stays
    pos_ = p;
  }

  int Linear(size_t index) const {
    return (startRow_ - 1) * kColumns + (startCol_ - 1) + static_cast<int>(index);
  }

  // Scrolls rows 1 to 24 until the cell of `index` lies on them, as the console's new line
  // does; the text moves up with them. A line started on row 25, which never scrolls, is cut.
  void MakeRoom(size_t index) {
    while (startRow_ <= kScrollRows && startRow_ > 1 && Linear(index) / kColumns + 1 > kScrollRows) {
      pc::Current().ScrollUp(1, kScrollRows, State().FillAttr);
      --startRow_;
    }
  }

  void PutCell(size_t index, uint8_t ch) {
    const int linear = Linear(index);
    if (linear >= pc::kCells) return;
    pc::PokeWord(pc::Current().VideoBase() + static_cast<uint32_t>(linear * 2),
                 static_cast<uint16_t>(ch | State().TextAttr << 8));
  }

  // Rewrites the text from `from` on, and blanks the cells a longer text had covered.
  void Redraw(size_t from) {
    if (!text_.empty()) MakeRoom(text_.size() - 1);
    MakeRoom(pos_);
    for (size_t i = from; i < text_.size(); ++i) PutCell(i, static_cast<uint8_t>(text_[i]));
    for (size_t i = std::max(from, text_.size()); i < shown_; ++i) PutCell(i, ' ');
    shown_ = text_.size();
  }

  void PlaceConsoleCursor(size_t index, bool pastEnd) {
    int linear = Linear(index);
    ConsoleState& s = State();
    if (pastEnd && index > 0 && linear % kColumns == 0) {
      // Right after column 80: the next character would wrap first.
      s.CursorRow = static_cast<uint8_t>(std::min(pc::kRows, (linear - 1) / kColumns + 1));
      s.CursorCol = kColumns + 1;
      return;
    }
    linear = std::min(linear, pc::kCells - 1);
    s.CursorRow = static_cast<uint8_t>(linear / kColumns + 1);
    s.CursorCol = static_cast<uint8_t>(linear % kColumns + 1);
  }

  int startRow_, startCol_;
  size_t maxLength_;
  Text text_;
  size_t pos_ = 0;
  size_t shown_ = 0;  // cells the echo covers now
  bool insert_ = false;
};

// Waits for a key with the hardware cursor showing, acting on a pending break meanwhile.
uint16_t WaitKey(Editor& editor, uint32_t& run) {
  InstallKeyboardHandler();
  pc::Machine& m = pc::Current();
  for (;;) {
    if (State().BreakPending) {
      HideCursor();
      BreakReport();
    }
    run = m.KeyRun();
    if (const std::optional<uint16_t> word = m.TakeKey()) {
      if (*word == 0) continue;  // what the BIOS stores for Ctrl+Break
      HideCursor();
      return *word;
    }
    editor.ShowAtPosition();
    pc::Idle();
  }
}

// The characters typed together with `first` (taken from the buffer; it came in `run`): those
// already waiting behind it, at most kTypeAheadGroup; or, where it came in a run of keys typed
// together (a paste), the characters of that run however many, the buffer refilled from the keys
// still on their way as it empties.
Text TypedGroup(uint16_t first, uint32_t run) {
  pc::Machine& m = pc::Current();
  Text group(1, static_cast<char>(first));
  for (;;) {
    const std::optional<uint16_t> next = m.PeekKey();
    if (!next) {
      if (!m.RunHeld(run)) break;
      pc::Idle();
      continue;
    }
    if (Classify(*next) != Action::Type || m.KeyRun() != run) break;
    if (run == 0 && group.size() >= kTypeAheadGroup) break;
    m.TakeKey();
    group.push_back(static_cast<char>(*next));
  }
  return group;
}

// The keys the editor acts on: not those it ignores or only refuses with the bell.
bool EditorUsesKey(uint16_t word) {
  const Action action = Classify(word);
  return action != Action::Ignore && action != Action::Refuse;
}

// Says which keys the program acts on for as long as it lives.
class KeyUseScope {
 public:
  explicit KeyUseScope(pc::Machine::KeyUse use) { pc::Current().SetKeyUse(use); }
  ~KeyUseScope() { pc::Current().SetKeyUse(nullptr); }
  KeyUseScope(const KeyUseScope&) = delete;
  KeyUseScope& operator=(const KeyUseScope&) = delete;
};

Text ReadKeyboardLine(size_t maxLength) {
  const KeyUseScope use(EditorUsesKey);
  Editor editor(maxLength);
  for (;;) {
    uint32_t run = 0;
    const uint16_t word = WaitKey(editor, run);
    const Action action = Classify(word);
    if (action == Action::Enter) break;
    if (action == Action::Break) BreakReport();
    if (action != Action::Type) {
      editor.Act(action, {});
      continue;
    }
    editor.Act(Action::Type, TypedGroup(word, run));
  }
  editor.Finish();
  return editor.text();
}

Text ReadStdinLine(size_t maxLength, pc::SourceLocation where) {
  pc::Machine& m = pc::Current();
  StdinState& in = Stdin();
  Editor editor(maxLength);
  bool started = false;
  for (;;) {
    const std::optional<uint8_t> byte = m.ReadStdin();
    if (!byte) {
      // A last line without its line end still counts; nothing at all is the end of the input.
      if (!started) pc::RaiseError(pc::error::kInputPastEndOfFile, where);
      break;
    }
    if (*byte == 10 && in.afterCR && !started) {
      in.afterCR = false;  // the LF of a CR LF
      continue;
    }
    in.afterCR = *byte == 13;
    if (*byte == 13 || *byte == 10) break;
    started = true;
    editor.Append(*byte);
  }
  editor.Finish();
  return editor.text();
}

}  // namespace

Text LineEditor(size_t maxLength, pc::SourceLocation where) {
  if (pc::Current().StdinRedirected()) return ReadStdinLine(maxLength, where);
  return ReadKeyboardLine(maxLength);
}

Text PollKeyOrLineEnd() {
  if (!pc::Current().StdinRedirected()) return PollKey();
  StdinState& in = Stdin();
  for (;;) {
    const Text key = PollKey();
    if (key.size() != 1) return key;
    if (key[0] == '\n' && in.afterCR) {
      in.afterCR = false;
      continue;
    }
    in.afterCR = key[0] == '\r';
    if (key[0] == '\n') return Text(1, '\r');
    return key;
  }
}

}  // namespace console
