// The DOS services the program calls (INT 21h): the date, the version, direct console output, and
// whether standard input and output are redirected, with standard input read a byte at a time.
//
// Direct console output goes to redirected standard output when it is redirected, else through the
// video BIOS's teletype onto the screen; either way the host hears of the character. The date and
// redirection are the host's to set, at the start of a run.
#pragma once

#include <cstdint>

#include "pc/event_log.h"
#include "pc/host.h"
#include "pc/video_bios.h"

namespace pc {

// The calendar date DOS reports (INT 21h function 2Ah).
struct DosDate {
  uint16_t year = 1990;
  uint8_t month = 3;
  uint8_t day = 14;
  uint8_t weekday = 3;  // 0 = Sunday
};

class Dos {
 public:
  Dos(Host& host, EventLog& log, VideoBios& video) : host_(host), log_(log), video_(video) {}

  DosDate Date() const { return date_; }
  void SetDate(const DosDate& date) { date_ = date; }
  uint16_t Version() const { return version_; }  // major << 8 | minor
  void SetVersion(uint16_t v) { version_ = v; }
  bool StdinRedirected() const { return stdinRedirected_; }
  bool StdoutRedirected() const { return stdoutRedirected_; }
  void SetRedirection(bool in, bool out) {
    stdinRedirected_ = in;
    stdoutRedirected_ = out;
  }

  // Function 06h output.
  void DirectOutput(uint8_t ch);
  // The next byte of redirected standard input if one is there: false when none is yet; `eof` set
  // at the end of the input.
  bool TryStdin(uint8_t& byte, bool& eof) { return host_.PollStdin(byte, eof); }

 private:
  Host& host_;
  EventLog& log_;
  VideoBios& video_;
  DosDate date_{};
  uint16_t version_ = 0x0616;  // DOS 6.22
  bool stdinRedirected_ = false, stdoutRedirected_ = false;
};

}  // namespace pc
