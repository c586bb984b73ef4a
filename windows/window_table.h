// The window manager's shared data: the window table, the save buffer, the window count and the three
// settings the application may change between window operations, and the video-mode guard that runs
// first in every open and remove.
//
// Errors. Every error of the window manager ends the run. Its own faults (more than 29 windows, a
// remove with none open, a video mode it cannot draw in) print their message and end the run
// with exit code 1 (console::EndProgram); a fault of an index or a save area is a run-time error
// raised for the caller (pc::RaiseError, reported by the run).
#pragma once

#include <cstdint>
#include <span>

#include "console/bounded_array.h"
#include "pc/source_location.h"

namespace windows {

// One open window. Eleven signed 16-bit fields, in this order.
struct WindowRecord {
  int16_t TopRow = 0;     // top frame row, after the window was moved onto the screen
  int16_t LeftCol = 0;    // left frame column, after that move
  int16_t Height = 0;     // rows, frame included, as asked for
  int16_t Width = 0;      // columns, frame included, as asked for
  int16_t Attr = 0;       // attribute of frame, interior and labels (low byte used)
  int16_t Frame = 0;      // frame style as DrawFrame takes it; 0 = no frame
  int16_t Shadow = 0;     // 0 none, 1 below left, 2 below right, 3 above left, 4 above right
  int16_t Reserved = 0;   // never used; stays 0
  int16_t SaveStart = 0;  // first SaveBuffer cell of the save area
  int16_t CharBytes = 0;  // length of the packed character stream in bytes
  int16_t AttrBytes = 0;  // length of the packed attribute stream in bytes
};

inline constexpr int kLastWindowRecord = 30;  // records 0..30: at most 29 open windows
inline constexpr int kLastSaveCell = 16000;   // SaveBuffer cells 0..16000
inline constexpr int kLastWorkCell = 2048;    // WorkBuffer cells 0..2048: more than a whole screen

// The window manager's part of the run: its shared arrays, the window count and the settings.
struct WindowManager {
  // Record n (1..WindowCount) is the n-th open window from the bottom; record 0 never is a window.
  // Record WindowCount + 1 keeps in SaveStart the first free SaveBuffer cell.
  console::BoundedArray<WindowRecord> WindowTable;
  // The packed save areas of all open windows, one behind the other.
  console::BoundedArray<int16_t> SaveBuffer;

  int16_t WindowCount = 0;    // open windows, 0..29
  int16_t SoundEffect = 0;    // 0 silent, 1 click, 2 beep, 3 tone sweep; others silent
  int16_t SnowCheck = 0;      // nonzero: the screen primitives wait for retrace before each cell
  int16_t StatusLine = 0;     // nonzero: window count and buffer use shown on row 25
  int16_t FirstCallDone = 0;  // 1 once CheckVideoMode has run
};

// The window manager of the run in progress (a new one, all zero, at the start of every run).
WindowManager& Shared();

// Creates WindowTable and SaveBuffer, all zero. The application's first act.
void CreateWindowArrays();

// The save buffer from cell `start` to its end: where a window's save area begins and how far it may
// run. A start outside the buffer raises "Subscript out of range" for the code at `where`.
std::span<int16_t> SaveAreaFrom(int16_t start, pc::SourceLocation where = pc::SourceLocation::current());

// The scratch array a save or a restore works in, all zero: cells 0..2048.
console::BoundedArray<int16_t> ObtainWorkBuffer();

// First call of the run: initialises the window count and tests nothing. Every later call ends the
// program with "Not a supported video mode." unless the BIOS video mode is 2, 3 or 7.
void CheckVideoMode();

// Back to program start: no arrays, count, flag and settings 0 (for a test that runs the manager
// outside a run).
void ResetWindowTable();

}  // namespace windows
