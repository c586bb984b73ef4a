#include "console/console.h"

#include "console/tones.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "pc/run_error.h"

namespace console {

namespace {

// Hardware cursor start line with bit 5 set: the adapter shows no cursor.
constexpr uint8_t kCursorOff = 0x27;

constexpr int kColumns = pc::kColumns;
// Rows 1 to kScrollRows scroll; the last row, the key line's, never does.
constexpr int kScrollRows = pc::kRows - 1;
constexpr int kKeyLineRow = pc::kRows;

// The console's part of the run. A run starts from the BIOS state it finds.
struct Console {
  Console();

  ConsoleState state;
  bool firstOperationDone = false;
  bool scrollAtFirstOperation = false;  // started on row 25: the first operation scrolls
  uint8_t startShapeStart = 6, startShapeEnd = 7;
  uint8_t shownStart = 0, shownEnd = 0;  // the shape last programmed

  bool keyboardInstalled = false;
  bool tickInstalled = false;
  pc::Machine::Vector oldKeyboard, oldTick;

  // Shared with the interrupt handlers, each written in one go.
  volatile bool pauseWaiting = false;
  volatile bool pauseLimited = false;
  volatile uint32_t pauseTicks = 0;
};

Console::Console() {
  const pc::Machine& m = pc::Current();
  state.CursorRow = static_cast<uint8_t>(m.CursorRow());
  state.CursorCol = static_cast<uint8_t>(m.CursorCol());
  if (state.CursorRow >= kKeyLineRow) {
    state.CursorRow = kScrollRows;
    scrollAtFirstOperation = true;
  }
  const uint16_t shape = m.PeekWord(pc::kBiosData + pc::bda::kCursorShape);
  startShapeEnd = static_cast<uint8_t>(shape);
  startShapeStart = static_cast<uint8_t>(shape >> 8);
  shownStart = startShapeStart;
  shownEnd = startShapeEnd;
}

Console& Con() {
  return pc::Current().Run().Get<Console>();
}

uint32_t CellAddress(int row, int col) {
  return pc::Current().VideoBase() + static_cast<uint32_t>(((row - 1) * kColumns + (col - 1)) * 2);
}

void PutCell(int row, int col, uint8_t ch, uint8_t attr) {
  pc::PokeWord(CellAddress(row, col), static_cast<uint16_t>(ch | (attr << 8)));
}

void FillRow(int row, uint8_t attr) {
  for (int c = 1; c <= kColumns; ++c) PutCell(row, c, ' ', attr);
}

void SetShape(uint8_t start, uint8_t end) {
  Console& con = Con();
  if (con.shownStart == start && con.shownEnd == end) return;
  con.shownStart = start;
  con.shownEnd = end;
  pc::Current().SetCursorShape(start, end);
}

// The BIOS cursor at the console cursor; past column 80 it waits on column 80.
void PlaceBiosCursor() {
  const ConsoleState& s = Con().state;
  pc::Current().SetCursor(s.CursorRow, s.CursorCol > kColumns ? kColumns : s.CursorCol);
}

// The BIOS cursor follows the console cursor; it stays switched off outside the line editor.
void SyncCursor() {
  PlaceBiosCursor();
  SetShape(kCursorOff, 0x07);
}

// Every console operation starts here: the first one of the run takes over the screen.
void Begin() {
  Console& con = Con();
  if (con.firstOperationDone) return;
  con.firstOperationDone = true;
  if (con.scrollAtFirstOperation) pc::Current().ScrollUp(1, kScrollRows, con.state.FillAttr);
  SyncCursor();
}

void KeyboardHandler() {
  Console& con = Con();
  const pc::KeyEvent key = pc::Current().KeyboardLatch();
  con.pauseWaiting = false;  // any press ends a pause, modifiers and Ctrl+Break included
  if (key.kind == pc::KeyEvent::Kind::CtrlBreak) {
    con.state.BreakPending = true;  // kept from the BIOS
    return;
  }
  if (con.oldKeyboard) con.oldKeyboard();
}

void TickHandler() {
  Console& con = Con();
  if (con.pauseWaiting && con.pauseLimited) {
    if (con.pauseTicks <= 1) {
      con.pauseTicks = 0;
      con.pauseWaiting = false;
    } else {
      con.pauseTicks = con.pauseTicks - 1;
    }
  }
  if (con.oldTick) con.oldTick();
}

void InstallTickHandler() {
  Console& con = Con();
  if (con.tickInstalled) return;
  // The console counts standard clock ticks, so it hangs on the user tick that the BIOS timer
  // handler calls 18.2 times a second whatever else is chained on the timer interrupt.
  con.oldTick = pc::Current().GetVector(pc::kUserTickInterrupt);
  pc::Current().SetVector(pc::kUserTickInterrupt, TickHandler);
  con.tickInstalled = true;
}

bool InRange(int16_t v, int lo, int hi) {
  return v >= lo && v <= hi;
}

}  // namespace

ConsoleState& State() {
  return Con().state;
}

void ResetConsole() {
  pc::Current().Run().Reset<Console>();
}

void InstallKeyboardHandler() {
  Console& con = Con();
  if (con.keyboardInstalled) return;
  con.oldKeyboard = pc::Current().GetVector(pc::kKeyboardInterrupt);
  pc::Current().SetVector(pc::kKeyboardInterrupt, KeyboardHandler);
  con.keyboardInstalled = true;
}

void ShowCursor(uint8_t start, uint8_t end) {
  Begin();
  PlaceBiosCursor();
  SetShape(start, end);
}

void HideCursor() {
  SyncCursor();
}

void NewLine() {
  ConsoleState& s = State();
  s.CursorCol = 1;
  if (s.CursorRow < kScrollRows) {
    ++s.CursorRow;
  } else {
    pc::Current().ScrollUp(1, kScrollRows, s.FillAttr);
    s.CursorRow = kScrollRows;
  }
  // DOS output (the error and break reports) goes where the BIOS cursor stands, so it must not
  // lag behind the console cursor.
  SyncCursor();
}

void WriteChar(uint8_t ch) {
  Begin();
  ConsoleState& s = State();
  switch (ch) {
    case 7:
      Beep();
      return;
    case 9:
      do {
        WriteChar(' ');
      } while ((s.CursorCol - 1) % 8 != 0 && s.CursorCol <= kColumns);
      return;
    case 10:
    case 13:
      NewLine();
      break;
    case 11:
      s.CursorRow = 1;
      s.CursorCol = 1;
      break;
    case 12:
      ClearScreen();
      return;
    case 28:
      if (s.CursorCol < kColumns) ++s.CursorCol;
      break;
    case 29:
      if (s.CursorCol > 1) --s.CursorCol;
      break;
    case 30:
      if (s.CursorRow > 1) --s.CursorRow;
      break;
    case 31:
      if (s.CursorRow < kScrollRows) ++s.CursorRow;
      break;
    default:
      if (s.CursorCol > kColumns) NewLine();
      PutCell(s.CursorRow, s.CursorCol, ch, s.TextAttr);
      ++s.CursorCol;
      break;
  }
  SyncCursor();
}

void PrintText(std::string_view text) {
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void PrintLine(std::string_view text) {
  Begin();
  ConsoleState& s = State();
  const size_t room = static_cast<size_t>(kColumns + 1 - s.CursorCol);
  if (s.CursorCol != 1 && (text.size() > room || text.size() >= 256)) NewLine();
  PrintText(text);
  NewLine();
}

void ClearScreen() {
  Begin();
  ConsoleState& s = State();
  for (int r = 1; r <= kScrollRows; ++r) FillRow(r, s.FillAttr);
  DrawKeyLine();
  s.CursorRow = 1;
  s.CursorCol = 1;
  SyncCursor();
}

void DrawKeyLine() {
  const ConsoleState& s = State();
  if (!s.KeyLineOn) {
    FillRow(kKeyLineRow, s.FillAttr);
    return;
  }
  // Ten fields of eight columns, each the key's number followed by blanks.
  for (int key = 1; key <= 10; ++key) {
    const int col = (key - 1) * 8 + 1;
    for (int i = 0; i < 8; ++i) PutCell(kKeyLineRow, col + i, ' ', s.TextAttr);
    if (key < 10) {
      PutCell(kKeyLineRow, col, static_cast<uint8_t>('0' + key), s.TextAttr);
    } else {
      PutCell(kKeyLineRow, col, '1', s.TextAttr);
      PutCell(kKeyLineRow, col + 1, '0', s.TextAttr);
    }
  }
}

void Locate(std::optional<int16_t> row, std::optional<int16_t> col, pc::SourceLocation where) {
  Begin();
  ConsoleState& s = State();
  const int maxRow = s.KeyLineOn ? kScrollRows : kKeyLineRow;
  if ((row && !InRange(*row, 1, maxRow)) || (col && !InRange(*col, 1, kColumns))) {
    pc::RaiseError(pc::error::kIllegalFunctionCall, where);
  }
  if (row) s.CursorRow = static_cast<uint8_t>(*row);
  if (col) s.CursorCol = static_cast<uint8_t>(*col);
  SyncCursor();
}

void SetColor(std::optional<int16_t> fore, std::optional<int16_t> back, pc::SourceLocation where) {
  Begin();
  ConsoleState& s = State();
  if ((!fore && !back) || (fore && !InRange(*fore, 0, 31)) || (back && !InRange(*back, 0, 15))) {
    pc::RaiseError(pc::error::kIllegalFunctionCall, where);
  }
  if (fore) s.ForeColor = static_cast<uint8_t>(*fore);
  if (back) s.BackColor = static_cast<uint8_t>(*back);
  uint8_t attr = static_cast<uint8_t>((s.BackColor % 8) * 16 + s.ForeColor % 16);
  if (s.ForeColor >= 16) attr |= 0x80;
  s.TextAttr = attr;
  s.FillAttr = attr;
}

Text PollKey() {
  Begin();
  pc::Machine& m = pc::Current();
  if (m.StdinRedirected()) {
    uint8_t byte = 0;
    bool eof = false;
    if (m.TryStdin(byte, eof)) return Text(1, static_cast<char>(byte));
    if (eof) EndProgram();
    return {};
  }
  for (;;) {
    const std::optional<uint16_t> word = m.TakeKey();
    if (!word) return {};
    if (*word == 0) continue;  // what the BIOS stores for Ctrl+Break
    if (pc::key::IsExtendedKey(*word)) return Text{'\0', static_cast<char>(*word >> 8)};
    return Text(1, static_cast<char>(*word));
  }
}

void PauseSeconds(int32_t seconds) {
  Begin();
  Console& con = Con();
  InstallKeyboardHandler();
  InstallTickHandler();
  if (seconds >= 1 && seconds <= 131071) {
    // 18.2 ticks a second: 18 per second plus a fifth of the seconds, rounded.
    const uint32_t n = static_cast<uint32_t>(seconds);
    con.pauseTicks = 18 * n + n / 5 + (n % 5 >= 3 ? 1 : 0);
    con.pauseLimited = true;
  } else {
    con.pauseTicks = 0;
    con.pauseLimited = false;
  }
  con.pauseWaiting = true;
  // The tick handler counts the pause down; the machine is told when its count runs out, so that
  // it need not wake for the ticks in between.
  pc::Machine& m = pc::Current();
  while (con.pauseWaiting) m.Idle(con.pauseLimited ? m.TickDue(con.pauseTicks) : 0);
}

void RestoreConsole() {
  Console& con = Con();
  pc::Machine& m = pc::Current();
  if (con.keyboardInstalled) m.SetVector(pc::kKeyboardInterrupt, con.oldKeyboard);
  if (con.tickInstalled) m.SetVector(pc::kUserTickInterrupt, con.oldTick);
  con.keyboardInstalled = con.tickInstalled = false;
  con.pauseWaiting = false;
  PlaceBiosCursor();
  SetShape(con.startShapeStart, con.startShapeEnd);
}

void EndProgram(int exitCode) {
  StopTones();
  RestoreConsole();
  throw pc::ProgramEnd(exitCode);
}

}  // namespace console
