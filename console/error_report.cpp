#include "console/error_report.h"

#include <cfenv>

#include "console/console.h"
#include "console/tones.h"
#include "pc/machine.h"

namespace console {

namespace {

struct Message {
  uint16_t number;
  std::string_view text;
};

// The run time's messages, as far as this program can show them.
constexpr Message kMessages[] = {
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x1007, "Out of memory"},
    {0x1009, "Subscript out of range"},
    {0x100A, "Duplicate definition"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x100E, "Out of string space"},
    {0x1010, "String formula too complex"},
    {0x103E, "Input past end of file"},
    {0x10FF, "Unprintable error"},
    {0x8000, "Redo from start"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x800D, "*Break*"},
    {0x9800, "Requires DOS 2.10 or later"},
    {0x9801, "Error during run-time initialization"},
    {0x9802, "Out of memory"},
    {0x9803, "DOS memory-arena error"},
    {0x9804, "Far heap corrupt"},
    {0x9AFF, "\r\nrun-time error "},
    {0x9A00, "R6000\r\n- stack overflow\r\n"},
    {0x9A02, "R6002\r\n- floating point not loaded\r\n"},
};

constexpr uint16_t kHitAnyKey = 0x8007;
constexpr uint16_t kIn = 0x8008;
constexpr uint16_t kModule = 0x800B;
constexpr uint16_t kAtAddress = 0x800C;
constexpr uint16_t kRequiresDos210 = 0x9800;
constexpr uint16_t kLowestLayerHead = 0x9AFF;
constexpr uint16_t kFloatingPointNotLoaded = 0x9A02;
// From here on a number is a failure of the program's start: no location, no key wait.
constexpr uint16_t kFirstStartFailure = 0x9800;
// Below this a location starts with " in ".
constexpr uint16_t kFirstWithoutIn = 0x9400;

struct Module {
  std::string_view name;
  uint16_t segment;  // where the module's code would sit once loaded
};
constexpr Module kMainProgram{"ZURAZ2  ", 0x0F2E};
constexpr Module kCalendar{"CALANDER", 0x1C3B};
constexpr Module kWindowManager{"DAZAVAB3", 0x1E05};

// The file name from its folder on, with forward slashes ("calendar/month_layout.cpp"): the same
// on every checkout and every system.
std::string StablePath(std::string_view fileName) {
  const size_t last = fileName.find_last_of("/\\");
  if (last != std::string_view::npos && last != 0) {
    const size_t before = fileName.find_last_of("/\\", last - 1);
    if (before != std::string_view::npos) fileName.remove_prefix(before + 1);
  }
  std::string path(fileName);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// The module a source file belongs to. The month layout and the month window are the calendar
// module; the rest of the application is the main program, and so is the run time itself (a call
// from the console layer on its own behalf), since the report names the program's modules only.
// Only the folder and the file count: a checkout below a folder named "windows" is no window
// manager.
const Module& ModuleOf(std::string_view fileName) {
  const std::string path = StablePath(fileName);
  if (path.starts_with("calendar/month_")) return kCalendar;
  if (path.starts_with("windows/")) return kWindowManager;
  return kMainProgram;
}

void Write(std::string_view text) {
  pc::Machine& m = pc::Current();
  for (char c : text) m.DirectOutput(static_cast<uint8_t>(c));
  // DOS moved the BIOS cursor; the console goes on from where the text ended.
  ConsoleState& s = State();
  s.CursorRow = static_cast<uint8_t>(m.CursorRow());
  s.CursorCol = static_cast<uint8_t>(m.CursorCol());
}

// The key wait of the end of the run, on an interactive console only.
void HitAnyKey() {
  pc::Machine& m = pc::Current();
  InstallKeyboardHandler();
  Write("\r\n");
  Write(ErrorText(kHitAnyKey));
  // A short pause before the keyboard buffer is emptied, so that keys already on their way (the
  // one that led to the error, a key held down) land in the buffer and are thrown away with it.
  m.Wait(pc::kPitHz / 20);
  m.FlushKeys();
  while (!m.KeyWaiting()) pc::Idle();
  m.TakeKey();
  Write("\r\n");
}

}  // namespace

std::string_view ErrorText(uint16_t number) {
  for (const Message& message : kMessages) {
    if (message.number == number) return message.text;
  }
  return ErrorText(pc::error::kUnprintable);
}

std::string_view ModuleName(std::string_view fileName) {
  return ModuleOf(fileName).name;
}

std::string CodeAddress(std::string_view fileName, uint32_t line) {
  // FNV-1a over the file and line of the call, folded to 16 bits.
  uint32_t hash = 2166136261u;
  auto mix = [&hash](uint8_t byte) {
    hash ^= byte;
    hash *= 16777619u;
  };
  for (char c : StablePath(fileName)) mix(static_cast<uint8_t>(c));
  for (int shift = 0; shift < 32; shift += 8) mix(static_cast<uint8_t>(line >> shift));
  const uint16_t offset = static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string address;
  for (uint16_t word : {ModuleOf(fileName).segment, offset}) {
    if (!address.empty()) address += ':';
    for (int shift = 12; shift >= 0; shift -= 4) address += kHex[(word >> shift) & 0xF];
  }
  return address;
}

void ErrorReport(const pc::RunError& error) {
  const uint16_t number = error.Number;
  if (number == pc::error::kBreak) BreakReport();
  Write("\r\n");
  Write(ErrorText(number));
  if (number < kFirstStartFailure) {
    if (number < kFirstWithoutIn) Write(ErrorText(kIn));
    Write(ErrorText(kModule));
    Write(ModuleName(error.Where.file_name()));
    Write(ErrorText(kAtAddress));
    Write(CodeAddress(error.Where));
  }
  Write("\r\n");
  EndRun(number);
}

void BreakReport() {
  pc::Current().FlushKeys();
  Write(ErrorText(pc::error::kBreak));
  EndRun(pc::error::kBreak);
}

void EndRun(uint16_t number) {
  StopTones();
  pc::Current().SetKeyUse(nullptr);  // the report's wait takes any key
  if (number < kFirstStartFailure) {
    const pc::Machine& m = pc::Current();
    // Never wait for a key that cannot come.
    if (number != 0 && !m.StdinRedirected() && !m.StdoutRedirected()) HitAnyKey();
    RestoreConsole();
  }
  // A script must be able to tell a failed run from a finished one; the break was asked for.
  throw pc::ProgramEnd(number == pc::error::kBreak ? kExitSuccess : kExitFailure);
}

void LowestLayerReport(uint16_t number) {
  Write(ErrorText(kLowestLayerHead));
  Write(ErrorText(number));
  throw pc::ProgramEnd(255);
}

int RunProgram(const std::function<void()>& program) {
  // Every layer's state starts afresh, as in a new process.
  pc::Current().NewRun();
  try {
    try {
      const uint16_t version = pc::Current().DosVersion();
      // DOS 1 cannot even be told an exit code: the program just goes back.
      if (version < 0x0200) return 0;
      // Real arithmetic is the machine's own; setting it up means rounding to nearest, which the
      // number conversions rely on.
      if (std::fesetround(FE_TONEAREST) != 0) LowestLayerReport(kFloatingPointNotLoaded);
      if (version < 0x020A) pc::RaiseError(kRequiresDos210);
      program();
    } catch (const pc::RunError& error) {
      ErrorReport(error);
    }
  } catch (const pc::ProgramEnd& end) {
    return end.ExitCode;
  }
  return 0;
}

}  // namespace console
