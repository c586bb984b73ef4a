// The terminal the program runs on, from start to every way out.
//
// `Tty` opens /dev/tty (so that standard input and output stay free for redirection), switches it
// to raw mode (no echo, no line editing; Ctrl+C is a key like any other, only the suspend key still
// stops the program) and prepares the screen. Whatever ends the run, the terminal gets its
// settings back and the cursor stands below the last picture, where the shell's prompt follows it:
//
//   normal end, exceptions     `Close`, from the machine's destructor (and at exit, as a backstop)
//   SIGTERM SIGHUP SIGINT      restored in the handler, then the signal goes on to its previous
//   SIGQUIT SIGPIPE, faults    disposition, so the exit status still tells what happened
//   SIGTSTP / SIGCONT          (the suspend key, or kill) restored before stopping, raw again on
//                              resume, then a full redraw
//   SIGWINCH                   noted for the machine, which checks the size and redraws
//
// The handlers use only async-signal-safe calls (write, tcsetattr, sigaction, sigprocmask, raise)
// on state prepared beforehand, and wake the machine through a pipe.
#pragma once

#include <string_view>

namespace platform {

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

  // Opens the terminal, enters raw mode and installs the handlers. False when there is no terminal
  // (or it cannot be put in raw mode); nothing is changed then. Only one may be open at a time.
  bool Open();
  // Puts the terminal back and leaves the cursor at the start of the line below `FinalRow`.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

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
  // Writes all of `bytes`; false when the terminal is gone (the caller stops drawing).
  bool Write(std::string_view bytes);

  // The 1-based row of the last line of the picture: the prompt goes on the line after it.
  void SetFinalRow(int row);
  // The cursor reset the terminal understands (DECSCUSR, or the Linux console's own).
  void SetLinuxConsole(bool on);

 private:
  int fd_ = -1;
  int wakeRead_ = -1;
};

}  // namespace platform
