// The terminal the program runs on, from start to every way out.
//
// `Tty` shows the screen on the controlling terminal (/dev/tty, so that standard input and output
// stay free for redirection), or, in a process without one (`setsid`), on the terminal that
// standard input or output is. It switches the terminal to raw mode (no echo, no line editing;
// Ctrl+C is a key like any other, only the suspend key still stops the program) and prepares the
// screen. Whatever ends the run, the terminal gets its settings back and the cursor stands below
// the last picture, where the shell's prompt follows it:
//
//   normal end, exceptions     `Close`, from the machine's destructor (and at exit, as a backstop)
//   SIGTERM SIGHUP SIGINT      restored in the handler, then the signal goes on to its previous
//   SIGQUIT SIGPIPE, faults    disposition, so the exit status still tells what happened
//   SIGTSTP                    (the suspend key, or kill) restored, then stopped
//   SIGCONT                    noted for the machine, which takes the terminal back and redraws
//   SIGWINCH                   noted for the machine, which checks the size and redraws
//
// A job in the background never takes the terminal from the foreground job: the terminal is put in
// raw mode only while our process group is the terminal's foreground group. Until it is, the
// process stops itself with SIGTTOU, as any background job that needs its terminal does, and `fg`
// brings it on. While it is stopped, for a suspend or for the terminal, the ending signals are not
// blocked: SIGTERM, SIGHUP or SIGINT sent to the stopped program end it the moment it is continued
// (a stopped process takes nothing but SIGKILL before that; `kill %1` and timeout(1) send SIGCONT
// after the signal), with the terminal already given back.
//
// The handlers use only async-signal-safe calls (write, tcsetattr, sigaction, sigprocmask, raise)
// on state prepared beforehand, and wake the machine through a pipe.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "pc/text_mode.h"

namespace faces {

class Tty {
 public:
  // What the screen needs from the terminal while the program runs, sent on opening and again on
  // every resume: cursor off, no autowrap (the last column must not scroll the screen), pasted
  // text marked.
  static constexpr std::string_view kScreenModes = "\x1b[?25l\x1b[?7l\x1b[?2004h";

  Tty() = default;
  ~Tty() { Close(); }
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  enum class Opened {
    kYes,         // the screen is on the terminal, in raw mode
    kNoTerminal,  // none to show it on (or it belongs to another job and `yieldInBackground`)
    kFailed,      // there is a terminal, but it cannot show the screen: `problem` says why
  };
  // Finds the terminal, waits until it is ours (stopped meanwhile, see above), enters raw mode and
  // installs the handlers. With `yieldInBackground`, a program started in the background does not
  // wait: it gets kNoTerminal. Nothing is changed unless the answer is kYes. Only one may be open
  // at a time.
  Opened Open(bool yieldInBackground, std::string& problem);
  // After a resume: waits, stopped, until the terminal is ours again, then enters raw mode and
  // sends the screen modes. False, with `problem` said, when it can never be ours again.
  bool TakeBack(std::string& problem);
  // Puts the terminal back and leaves the cursor at the start of the line below `FinalRow`.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The character of the suspend key the terminal stops us with (Ctrl+Z, as `stty susp` says), or
  // -1 where there is none (a terminal without job control, or none open yet).
  int SuspendChar() const;

  int Fd() const { return fd_; }
  // Readable when a signal left something to do (`TakeNotices`).
  int WakeFd() const { return wakeRead_; }

  struct Notices {
    bool resized = false;
    bool resumed = false;  // continued after a stop: raw mode is back, the screen must be redrawn
  };
  // Empties the wake pipe and returns what the signals left to do.
  Notices TakeNotices();
  // Whether a signal left something to do, without a system call (for the frequent checks).
  bool NoticesPending() const;

  // Rows and columns; false when the terminal does not say.
  bool Size(int& rows, int& cols) const;
  // Writes all of `bytes`; false when the terminal is gone (the caller stops drawing). While the
  // terminal is not ours (stopped, or continued in the background) nothing is written: the
  // machine redraws everything once it is back.
  bool Write(std::string_view bytes);

  // The 1-based row of the last line of the picture: the prompt goes on the line after it.
  void SetFinalRow(int row);
  // What this terminal needs beyond kScreenModes: `enter` is sent after them on opening and on
  // every resume (the alternate screen, the line-drawing set), `leave` undoes it on every way out
  // (and resets the cursor's shape), and `leaveScreen` gives the user's screen back, written last,
  // after the cursor is put below the picture: where the terminal keeps one screen whatever it is
  // asked (tmux with alternate-screen off, xterm's titeInhibit) the prompt then follows the
  // picture, and where it has two the move is made on the program's screen and forgotten with it.
  // Called before `Open`, or later to change them. Longer strings than kMaxModeBytes are cut.
  static constexpr size_t kMaxModeBytes = 192;
  void SetModes(std::string_view enter, std::string_view leave, std::string_view leaveScreen);
  // The terminal's keyboard mode for the program (`KeyboardProtocol`), chosen once the terminal
  // has answered: `enter` is sent now and on every resume after the modes of `SetModes`, `leave`
  // on every way out and every stop before anything else that hands the screen back (a mode
  // belongs to the screen it was entered on). Each at most kMaxKeyboardModeBytes long (longer
  // ones are not used).
  static constexpr size_t kMaxKeyboardModeBytes = 32;
  void SetKeyboardModes(std::string_view enter, std::string_view leave);

 private:
  int fd_ = -1;
  int wakeRead_ = -1;
  bool jobControl_ = false;    // the controlling terminal: foreground and background apply
  bool haveSettings_ = false;  // the terminal's own settings are read (when it first was ours)
};

// What a restore writes, in order: the keyboard mode's leave bytes, the screen modes reset, the
// machine's leave bytes (`SetModes`), the cursor shown, the cursor moved to the line below row
// `finalRow` (1-based), and the user's screen given back (`SetModes`' leaveScreen).
struct LeaveParts {
  std::string_view keyboard;
  std::string_view modes;
  std::string_view screen;
  int finalRow = pc::kRows;
};
// The bytes of a restore, written into `buf` without allocating, as signal handlers do; returns
// the length (at most `cap`).
size_t LeaveBytes(char* buf, size_t cap, const LeaveParts& parts);

// The program's mode, made from the terminal's own `settings`: raw (no echo, no line editing, no
// translation of line ends either way, no flow control), Ctrl+C and Ctrl+backslash keys like any
// other, and the suspend key kept only on the controlling terminal (`jobControl`).
struct termios RawSettings(const struct termios& settings, bool jobControl);

// Why the terminal named by `term` (the TERM variable, null when unset) cannot show the screen:
// one line saying what is needed, or empty when it can. The screen needs a terminal that moves
// the cursor; unset, empty and "dumb" (Emacs's "dumb-emacs-ansi" too) say it cannot. Every other
// name is taken at its word.
std::string CursorMotionProblem(const char* term);

// Opens each of standard input, output and error that is closed on /dev/null, so that nothing
// opened later takes their numbers. False when /dev/null cannot be opened. The first thing to
// call, before anything is opened.
bool OpenClosedStandardDescriptors();

}  // namespace faces
