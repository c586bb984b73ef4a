/*
 * Builds the windowed program's description from the texts it shares with the terminal program,
 * its own sections, and options whose callbacks write into the caller's WindowOptions. cli::Parse
 * runs a callback as it meets the option, so when cli::Handle returns without an exit code the
 * struct holds the command line's choices, and the window can be made from it. A callback answers
 * with an empty string for a value it took, or with the reason it refused, which Parse puts into
 * its error message. The manual page is made from the same value without running any callback.
 */
#include "apps/vga_docs/vga_program_docs.h"

#include <charconv>

namespace apps {

namespace {

// The value of --scale: a whole number from 1 to kMaxScale, written plainly. What is wrong with it
// otherwise, or an empty text once `scale` holds it.
std::string ParseScale(std::string_view value, int& scale) {
  int n = 0;
  // from_chars skips no blanks and stops at the first character that is no digit, so `end` tells
  // whether the whole value was used: "3x" and "3.5" stop after the 3 and are refused below.
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // The test for an empty value comes first because value[0] may not be read without it.
  // from_chars would accept a minus sign, so "-5" is caught here and called not a whole number
  // rather than out of range.
  if (value.empty() || value[0] == '-' || value[0] == '+' || end != value.data() + value.size() ||
      ec == std::errc::invalid_argument)
    return "not a whole number (give one from 1 to " + std::to_string(kMaxScale) + ")";
  // A number too big for an int, such as 99999999999, gets this far because from_chars still reads
  // past its digits; it is then reported like 0, as out of range.
  if (ec == std::errc::result_out_of_range || n < 1 || n > kMaxScale)
    return "out of range (1 to " + std::to_string(kMaxScale) + ")";
  // Stored after the checks, so a refused value leaves `scale` as it was.
  scale = n;
  return "";
}

// The window's keys, environment, files and bugs, after the options.
void AddVgaSections(cli::Program& p) {
  // Starts from a copy of the shared keys; the window's own follow in the order they are added.
  // `true` shows the section in --help too.
  cli::Section keys{"keys", "", CalendarKeys(), true};
  // In --help this term with its two leading spaces takes 20 columns, which leaves no blank before
  // column 20, so its text begins on the next line.
  keys.entries.push_back({"Ctrl+C, Ctrl+Pause",
                          "At a prompt, break (the PC's Ctrl+Break): \"*Break*\" "
                          "and \"Hit any key to return to system\", then the "
                          "program ends. Elsewhere it is ignored."});
  keys.entries.push_back({"Shift, Ctrl, Alt",
                          "Pressed alone they count as key presses and end the "
                          "program's pauses, as on the PC."});
  keys.entries.push_back({"Alt+Enter", "Full screen, or back to the window."});
  // This key and the two after it change at run time what --fill, --aspect and --mute set at the
  // start, so their wording has to stay in step with the options' help below.
  keys.entries.push_back({"Ctrl+Alt+Z",
                          "Whole pixels, or the picture filling the window in proportion (as --fill), "
                          "in the window and in full screen."});
  keys.entries.push_back({"Ctrl+Alt+R",
                          "Square pixels, or the rows stretched to a 4:3 picture (as --aspect=4:3); the "
                          "window keeps its scale where the screen has room."});
  keys.entries.push_back({"Ctrl+Alt+M", "The speaker silent, or heard again (as --mute)."});
  // Says "in the manual" because --help shows this section but not the one on files.
  keys.entries.push_back({"Print Screen, Ctrl+Alt+S",
                          "Save the picture at 720 x 400 as a PNG file in the pictures folder "
                          "(FILES in the manual says where); the full path shows over the picture's foot for "
                          "a few seconds and in the "
                          "title bar. Ctrl+Alt+S is for desktops that keep Print Screen for "
                          "their own screenshot tool."});
  // Copied here, so the keys have to be complete by now.
  p.sections.push_back(keys);
  // The "; " at the end belongs to the sentence this is spliced into.
  p.sections.push_back(ExitStatus("closing the window; "));
  // "see FILES" points at the section added next: its title is "files" in the code, and the manual
  // prints it in capitals.
  p.sections.push_back(
      {"environment",
       "",
       {
           {"`DISPLAY`, `WAYLAND_DISPLAY`",
            "The desktop to open the window on (a `WAYLAND_DISPLAY` that is not a path names a socket in "
            "`XDG_RUNTIME_DIR`, and counts only where that is set). Where both are set the window uses X11. "
            "With neither set, or where no "
            "window system answers, the program says so in one line and ends with exit status 1."},
           {"`SDL_VIDEODRIVER`",
            "The window system SDL uses (`x11` or `wayland`); by default those "
            "that DISPLAY and WAYLAND_DISPLAY name. A driver that shows no "
            "window is refused with exit status 1."},
           {"`SDL_AUDIODRIVER`",
            "The sound system SDL plays the speaker through (`pulseaudio`, "
            "`pipewire`, `alsa`, or `dummy` for silence)."},
           {"`XCOMPOSECACHE`, `XDG_CACHE_HOME`, `HOME`", "Where the compose cache is kept (see FILES)."},
           {"`XDG_CONFIG_HOME`", "Where the window's settings are kept (see FILES)."},
           {"`DBUS_SESSION_BUS_ADDRESS`",
            "The session bus SDL talks to; where it is not set none is started for the window."},
           TimeZone(),
       },
       false});
  // Tildes set the parts that vary in italics. Bold and italics must follow one another and not
  // nest, as in "`scale=`~N~": the end of either mark switches back to the roman font, so an
  // italic word inside bold text would end the bold as well.
  p.sections.push_back({"files",
                        "",
                        {{"tivrolan-~YYYY~-~MM~-~DD~-~HHMMSS~.png",
                          "A picture saved with Print Screen or Ctrl+Alt+S, 720 x 400 pixels, in "
                          "the user's pictures folder (`xdg-user-dir PICTURES`), or in the current "
                          "folder where there is none; `-2`, `-3`, ... is added rather than replace "
                          "a file."},
                         {"~$XDG_CONFIG_HOME~/tivrolan/tivrolan-vga.conf",
                          "The window as the user last left it (default "
                          "`$HOME/.config/tivrolan/tivrolan-vga.conf`): the scale a resized window settled "
                          "at, and what Ctrl+Alt+Z, Ctrl+Alt+R and Ctrl+Alt+M last chose, as lines of "
                          "`scale=`~N~, `fill=yes` or `no`, `aspect=4:3` or `square`, `mute=yes` or `no`. "
                          "Written as they change, whole, to a temporary file renamed over the old one. "
                          "An option on the command line wins for its run and is not kept. A file that "
                          "cannot be read or is damaged is left out, with one line on standard error; "
                          "deleting it brings back the defaults."},
                         {"~$XDG_CACHE_HOME~/tivrolan/compose/",
                          "Where Xlib keeps the compose table it parsed (default "
                          "`$HOME/.cache/tivrolan/compose/`; not for root), so that the window opens "
                          "sooner the next time. A folder named in `XCOMPOSECACHE` is used "
                          "instead. It may be deleted at any time."},
                         WebPageFiles()},
                        false});
  // The date sentence is also in the terminal program's bugs section, as a text of its own; a
  // change to one has to be made in both.
  p.sections.push_back(
      {"bugs",
       "The date is the host's local date, read once at the start, as DOS did. Desktops that take "
       "Print Screen for their own screenshot tool never pass it to the window (Ctrl+Alt+S does the "
       "same). Report bugs to the project's issue tracker.",
       {},
       false});
}

}  // namespace

// The callbacks capture `options` by reference, so it must outlive the returned Program and its
// copies. They write as the arguments are read: if a later argument is wrong, the earlier ones
// have already been stored, and the caller is expected to end on the exit code it gets.
cli::Program VgaProgram(faces::WindowOptions& options) {
  cli::Program p;
  p.name = "tivrolan-vga";
  p.version = TIVROLAN_VERSION;
  // No capital for the first word's sake and no full stop: --help adds both, the manual neither.
  p.summary = "the Tivrolan calendar on an emulated PC, in a window as a VGA showed it";
  // Finishes the example command that kCommonDescription leaves open; the backquote after the name
  // ends its bold.
  p.description = std::string(kCommonDescription) +
                  "tivrolan-vga`\n\n"
                  "The window shows text mode 3 exactly as a VGA drew it: 720 x 400 pixels, 80 x 25 "
                  "cells of 9 x 16 in the IBM VGA font, the VGA's 16 colours, blinking text and the "
                  "hardware cursor at the VGA's rates. It opens at the largest whole multiple of 720 x "
                  "400 that fits the screen, frame and title bar included (on a screen too small for "
                  "720 x 400, as large as fits), and can be resized; the picture keeps whole multiples "
                  "with black borders round it (with --fill or Ctrl+Alt+Z it fills the window). A picture "
                  "smaller than 720 x 400 is drawn by area averaging, so that every stroke of the font "
                  "stays visible. The window opens as it was last left (see FILES). The keyboard is a PC "
                  "keyboard: every key gives the scan code and character a PC gives, the characters "
                  "from the keyboard layout; a key the PC has no counterpart for rings the bell. The "
                  "speaker plays through the desktop's sound. Closing the window ends the program at "
                  "once, with exit status 0.";
  // The order is that of the usage line, --help and the manual. The first option also serves as
  // the example for abbreviations: no other name begins with "s", so the note offers `--s` for
  // `--scale`. "--no" fits both no-fill and no-mute and is refused as ambiguous, while "--no-f" is
  // enough. The 0 means there is no one-letter form.
  p.options = {
      {"scale", 0, "N",
       "Open the window at N times 720 x 400 (1 to 99); a scale larger than the screen's usable "
       "area is brought down to the largest that fits, with one line on standard error. Without it "
       "the window opens at the scale it was last resized to, else at the largest whole multiple "
       "that fits; on a screen with no room for 720 x 400 and a title bar, as large as fits.",
       [&options](std::string_view value) { return ParseScale(value, options.scale); }},
      {"aspect", 0, "4:3|square",
       "Stretch the rows to a 4:3 picture, as a VGA monitor showed mode 3; `--aspect=square` keeps "
       "every pixel square (a 9:5 picture), as without it. Ctrl+Alt+R switches between the two.",
       [&options](std::string_view value) -> std::string {
         // The match is exact, so "Square" or "16:9" is refused before anything is stored. The
         // text follows "bad value '16:9' for --aspect: " in the message.
         if (value != "4:3" && value != "square") return "the aspects there are are 4:3 and square";
         // Written for "square" as well, so that the later of two --aspect options wins.
         options.aspect43 = value == "4:3";
         return "";
       }},
      {"fill", 0, "",
       "Draw the picture as large as the window allows, keeping its proportions, instead of in "
       "whole multiples: where whole multiples leave much of the screen unused (a quarter of a "
       "1920 x 1080 one). Edges between two pixels share their colours, so the picture stays sharp. "
       "Ctrl+Alt+Z switches between the two.",
       [&options](std::string_view) -> std::string {
         // --fill and --no-fill write the same field, so the last one given decides: "--fill
         // --no-fill" ends with false. The parameter is unnamed because no value can come:
         // getopt_long refuses "--fill=yes" before this runs.
         options.fill = true;
         return "";
       }},
      {"no-fill", 0, "", "Whole multiples, with black borders round the picture (the default).",
       [&options](std::string_view) -> std::string {
         options.fill = false;
         return "";
       }},
      {"mute", 0, "", "Start with the speaker silent; Ctrl+Alt+M switches it on and off.",
       [&options](std::string_view) -> std::string {
         // Shares its field with --no-mute in the same way, the last one winning.
         options.mute = true;
         return "";
       }},
      {"no-mute", 0, "", "Start with the speaker on (the default).",
       [&options](std::string_view) -> std::string {
         options.mute = false;
         return "";
       }},
  };
  // Adds the sections in the manual's order: keys, exit status, environment, files, bugs.
  AddVgaSections(p);
  // The "(1)" is needed here too, as ManPage splits the reference there; a single reference gets
  // no comma.
  p.seeAlso = {"tivrolan(1)"};
  // The font is compiled into this program: its credit goes with it.
  p.credits = std::string(kCopyright) +
              "\n\nThe IBM VGA font is Px_IBM_VGA9 from the Ultimate Oldschool PC Font Pack by VileR "
              "(Copyright 2015-2016 VileR, https://int10h.org/oldschool-pc-fonts/), licensed under "
              "CC BY-SA 4.0 (https://creativecommons.org/licenses/by-sa/4.0/).";
  return p;
}

}  // namespace apps
