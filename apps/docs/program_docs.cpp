/*
 * Builds the terminal program's complete description as one cli::Program value, along with the
 * pieces the windowed program's description is put together from. Nothing is printed or parsed
 * here: cli::Handle takes the value for parsing, --help and --version, and cli::ManPage for the
 * manual. The shared functions return fresh values, so a caller can append its own keys or wording
 * without changing the other program's texts.
 */
#include "apps/docs/program_docs.h"

namespace apps {

// The keys of the calendar itself, the same in every face.
std::vector<cli::Entry> CalendarKeys() {
  // Backquotes mark bold and disappear from --help. The order here is the order shown, and callers
  // append their own keys after these. HelpText starts an explanation in column 20, beside a term
  // that is short enough: "0-9, -, +, ., %" with its two leading spaces takes 17 columns and fits,
  // while the long editing line stands alone with its text below it.
  return {
      {"0-9, -, +, ., %",
       "Type an answer at a prompt: a month from 1 to 12, a day, a year "
       "(4 digits; 0 or none means 1990). An answer has five places."},
      {"`ENTER`", "Take the answer; under the month window, ask again."},
      {"`ESC`",
       "At a prompt, clear the line; under the month window, take every window away, show "
       "the credit box for three seconds and end."},
      {"Backspace, Del, Left, Right, Home, End",
       "Edit the answer; Ctrl+Left and Ctrl+Right move by "
       "words, Ctrl+End clears to the end of the line."},
      {"Ins", "Insert mode (a block cursor) or overtype (an underline)."},
      {"Ctrl+T", "Show or hide the function-key line."},
  };
}

// `ends` is spliced into the middle of the sentence for 0, so it must bring its own "; " at the
// end: "closing the window; " gives "under the month window; closing the window; --help and
// --version." The empty default leaves the sentence whole.
cli::Section ExitStatus(const std::string& ends) {
  // The codes are typed in by hand: 2 is cli::kUsageExitCode, and 70 is what the mains return from
  // their std::exception handler, so a change there needs one here. The closing `false` keeps the
  // section out of --help; the manual prints its title in capitals.
  return {"exit status",
          "",
          {
              {"0",
               "The normal end through the credit box; a break (Ctrl+C at a prompt); redirected input "
               "that ends under the month window; " +
                   ends + "--help and --version."},
              {"1",
               "A run-time error report (\"Input past end of file\", \"Illegal function call\", "
               "...), a fatal message of the window manager (\"Too many windows.\"), no screen "
               "to show the program on, or a --help or --version that cannot be written (\"write "
               "error: No space left on device\")."},
              {"2",
               "A command line this program does not take: an unknown option, a bad value, an "
               "argument. Nothing is started."},
              {"70", "A fault of the program itself, named on standard error."},
              {"255", "The lowest start-up layer's report (\"run-time error R6002\")."},
          },
          false};
}

// Kept in one place so that the environment sections of both manuals say the same about the date.
cli::Entry TimeZone() {
  return {"`TZ`", "The time zone of the host's local date, the date the calendar starts from."};
}

cli::Entry WebPageFiles() {
  // The command can be copied from the manual page as it stands, since Roff writes its dashes as
  // \- and so they stay minus signs.
  return {"`/usr/share/tivrolan/web/`",
          "The same program as a web page, from the `tivrolan-web` package: a folder any static web "
          "server can serve, for example `python3 -m http.server -d /usr/share/tivrolan/web 8080 --bind "
          "127.0.0.1` and then http://127.0.0.1:8080/ in a browser. Opened as a file it cannot run."};
}

// The header's extern declaration has to be seen before this definition: a const at namespace
// scope is otherwise local to its own file, and the other program's description could not link to
// it.
const char* const kCopyright = "Copyright (c) 2026 The Tivrolan developers. MIT licence.";

// Ends inside an open backquote, so whoever uses it must append the program's name and the closing
// one, or the bold is never switched off. "\n\n" is a real blank line and parts paragraphs, while
// "\\n" and "\\033" put a backslash into the text, which Roff writes as \e so that the reader sees
// the printf command as typed.
const char* const kCommonDescription =
    "Tivrolan is a small calendar for the PC text screen, 80 columns by 25 rows, with a window "
    "manager of its own, running on an emulated PC: video memory, BIOS data area, keyboard buffer, "
    "timer, speaker and a few DOS services.\n\n"
    "It paints three bands of shade characters, fans out twelve small month windows of the current "
    "year and a title window, and then asks for a month, a day and a year. The month appears in a "
    "large window with the chosen day blinking. `ENTER` asks again; `ESC` takes every window away, "
    "shows the window library's credit box for three seconds and ends.\n\n"
    "Standard input can be redirected: each line is one answer, and ESC in the input leaves. Input "
    "that ends at a prompt is the run-time error \"Input past end of file\". For example: "
    "`printf '1\\n14\\n1990\\n\\033' | ";

// With `options` left empty, the parser still adds --help and --version. The note on abbreviations
// then takes --help as its example (`--h` for `--help`) and leaves out the part on values, as no
// option here has one.
cli::Program TerminalProgram() {
  cli::Program p;
  p.name = "tivrolan";
  p.version = TIVROLAN_VERSION;
  // Lower case and without a full stop, because the manual sets it after "tivrolan \-" as it is,
  // while --help capitalises the first letter and adds the stop.
  p.summary = "a calendar with a window manager of its own, on an emulated PC in the terminal";
  // The std::string makes the + possible: two plain character pointers cannot be added.
  p.description = std::string(kCommonDescription) +
                  "tivrolan`\n\n"
                  "The screen is shown on the controlling terminal (or, where the process has none, "
                  "on the terminal standard input or output is), in the alternate screen, and the "
                  "user's screen is given back at the end; a break or error report is then written "
                  "again on standard error. Of the PC's 25 rows an 80 x 24 terminal shows the 24 "
                  "that hold the cursor and what was just written. A smaller one, down to 32 x 4 "
                  "(80 x 23 under tmux's status line), shows as much of the screen as fits, always "
                  "with the cursor, and says on its last row which part that is; a terminal smaller "
                  "than that shows the size it needs until it grows (Ctrl+C leaves). Started in the "
                  "background it never takes the terminal from the job in front. With both standard "
                  "input and output redirected and no terminal in front it runs without a display, "
                  "driven by its input alone. The PC speaker is heard through ALSA where there is a "
                  "sound device.";
  // The `true` puts this section into --help as well; the others below stay in the manual.
  cli::Section keys{"keys", "", CalendarKeys(), true};
  keys.entries.push_back({"Ctrl+C",
                          "At a prompt, break: \"*Break*\" and \"Hit any key to return to "
                          "system\", then the program ends. Elsewhere it is ignored."});
  keys.entries.push_back({"Ctrl+Z", "Suspend, as any terminal program; `fg` brings the screen back."});
  // push_back copies `keys`, so entries added to it after this line would not be shown.
  p.sections.push_back(keys);
  p.sections.push_back(ExitStatus("Ctrl+C in a terminal too small for the screen; "));
  // The text before the entries is empty and yields no paragraph, so the manual goes straight from
  // the heading to the first variable.
  p.sections.push_back(
      {"environment",
       "",
       {
           {"`TERM`",
            "The terminal's type, read from terminfo: colours, erases, repeats, line drawing, "
            "cursor shapes, the alternate screen. A type with no terminfo entry gets 8 colours "
            "and cursor moves, and a line on standard error at the end says so. A terminal that "
            "cannot move the cursor (unset, `dumb`) is refused with one line on standard error "
            "and exit status 1."},
           {"`TERMINFO`, `TERMINFO_DIRS`",
            "Where terminfo entries are looked for first, as in every ncurses program."},
           {"`COLORTERM`", "`truecolor` or `24bit`: the exact VGA colours instead of the 16 ANSI ones."},
           {"`NO_COLOR`",
            "Set to anything: no colours, the picture a monochrome display shows (reverse video, bold "
            "and underline), as on a terminal without colours."},
           {"`TMUX`",
            "Set by tmux: under `TERM=screen` the terminal is taken to be tmux, which erases in the "
            "background colour."},
           {"`ESCDELAY`",
            "How long, in milliseconds, a lone ESC from the terminal waits for the rest of a "
            "key's sequence before it counts as the ESC key, as in ncurses: 0 to 10000. Unset "
            "(or not a number), the wait fits itself to the link: at least 100, longer where "
            "the terminal's answers at the start take long or sequences come split, at most "
            "1000. A terminal that tells ESC apart itself (the kitty keyboard protocol) needs no "
            "wait."},
           {"`LC_ALL`, `LC_CTYPE`, `LANG`",
            "The character set of the terminal, from the first of them "
            "that is set: in UTF-8 the PC's characters are shown as "
            "their Unicode glyphs. The terminal is asked at the start whether it "
            "decodes UTF-8, whatever they say, and one that does not gets line "
            "drawing and the nearest ASCII."},
           TimeZone(),
       },
       false});
  // Home folders are spelled `$HOME`: a tilde is the italics mark, and both Plain and Roff would
  // take it out of the path.
  p.sections.push_back(
      {"files",
       "The program writes no files.",
       {
           {"`/dev/tty`", "The terminal the screen is shown on and the keys are read from."},
           {"`/usr/share/terminfo/`, `/etc/terminfo/`, `$HOME/.terminfo/`",
            "The terminfo database, read through ncurses' libtinfo."},
           {"`/usr/share/alsa/alsa.conf`, `$HOME/.asoundrc`",
            "ALSA's configuration: the speaker plays on its `default` device, opened at the first "
            "sound."},
           WebPageFiles(),
       },
       false});
  p.sections.push_back({"bugs",
                        "The date is the host's local date, read once at the start, as DOS did. "
                        "Report bugs to the project's issue tracker.",
                        {},
                        false});
  // A reference needs its section in parentheses: ManPage splits at the "(" and substr would throw
  // without one. "tivrolan-vga(1)" becomes a bold name followed by "(1)", with a comma as another
  // reference follows.
  p.seeAlso = {"tivrolan-vga(1)", "terminfo(5)"};
  p.credits = kCopyright;
  return p;
}

}  // namespace apps
