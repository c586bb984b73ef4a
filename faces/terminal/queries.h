// The questions the terminal is asked at the start, and what its answers set up.
//
// One owner for them all: it writes the questions, takes the answers out of what the terminal
// sends (the tokens are offered to it before the key decoder sees them) and tells the tty, the key
// decoder and the renderer what follows from them, directly:
//
//   synchronized output  DECRQM for mode 2026 (CSI ? 2026 $ p); where it is there, the renderer
//                        wraps each frame in it, so that no frame is seen half drawn
//   keyboard modes       kitty's and xterm's queries (`KeyboardProtocol`); the mode chosen is
//                        entered and left by the tty, and the decoder told how ESC and Alt come
//   cursor style         DECRQSS for DECSCUSR (DCS $ q SP q ST): a terminal that answers has the
//                        cursor's shapes whatever its terminfo entry says (kitty's has no Ss),
//                        and the style it gives is the one put back at the end; and the
//                        terminal's name and version (XTVERSION, CSI > 0 q), for the terminals
//                        known to take the shapes (`kShapeTerminals`) that do not answer the first
//                        question: their default style is put back
//   UTF-8                whatever the locale says, a glyph of two UTF-8 bytes (é,
//                        both bytes printable in every 8-bit character set) at the start of row 5
//                        and a question for the cursor position: a terminal that decodes UTF-8
//                        shows one character and answers column 2, any other shows two; then the
//                        device attributes, which every terminal answers, after whose answer no
//                        cursor report is coming. Row 5, because a report for row 1 reads like a
//                        function key with modifiers.
//   the link             the device attributes (CSI c) after each set of questions: how long their
//                        answer takes is the link's round trip, which the ESC delay follows
//                        (`InputDecoder::NoteRoundTrip`); until it has come (at most
//                        `kAnswerPatience`) a lone ESC waits as long as any begun sequence, since
//                        it is most likely an answer's first byte
//
// Where the locale does not promise UTF-8 the face waits for the glyph's answer (at most
// `kGlyphPatience`) before the first frame, as the glyphs of every frame depend on it; where it
// does, the first frame goes out at once in UTF-8, and is drawn again in the narrow glyphs if the
// answer says otherwise (a Latin-1 terminal under a UTF-8 locale, as after ssh from one). The
// other answers are taken whenever they come.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "faces/terminal/input.h"
#include "faces/terminal/keyboard_protocol.h"

namespace faces {

// What the answers set up, apart from the decoder: the face's tty and renderer.
class AnswerTargets {
 public:
  virtual ~AnswerTargets() = default;
  // The tty enters these on every opening and resume and leaves them on every way out.
  virtual void SetKeyboardModes(std::string_view enter, std::string_view leave) = 0;
  virtual void SetSyncOutput(bool on) = 0;
  // The terminal decodes UTF-8: the renderer draws with its glyphs, the tty's modes follow.
  virtual void UseUtf8() = 0;
  // The terminal does not decode UTF-8, whatever the locale says: the narrow glyphs.
  virtual void NoUtf8() = 0;
  // The terminal's cursor had this DECSCUSR style before the program (-1: the terminal takes the
  // shapes but did not say its style): it takes the shapes, and gets that style back at the end
  // (or its own default).
  virtual void SetCursorStyle(int style) = 0;
};

class TerminalQueries final : public AnswerTaker {
 public:
  static constexpr std::string_view kSyncOutputQuery = "\x1b[?2026$p";
  static constexpr std::string_view kCursorStyleQuery = "\x1bP$q q\x1b\\";
  static constexpr std::string_view kVersionQuery = "\x1b[>0q";
  // Terminals, by the name XTVERSION gives (before the version), that take DECSCUSR's shapes.
  static constexpr std::string_view kShapeTerminals[] = {"kitty",   "foot",    "WezTerm",
                                                         "ghostty", "contour", "XTerm"};
  static constexpr std::string_view kGlyphQuestion = "\x1b[5H\xc3\xa9\x1b[6n\x1b[c";
  static constexpr int kGlyphRow = 5;  // where kGlyphQuestion writes its glyph
  // How long a terminal gets to answer the glyph's question (a slow link's round trip).
  static constexpr std::chrono::milliseconds kGlyphPatience{400};
  // The device attributes, which every terminal answers: the end of each set of questions.
  static constexpr std::string_view kAttributesQuery = "\x1b[c";
  // How long the answers are waited for before a lone ESC is taken for the ESC key again.
  static constexpr uint64_t kAnswerPatience = pc::ClocksFromMs(1000);

  // Takes the decoder's answers from now on.
  TerminalQueries(InputDecoder& decoder, AnswerTargets& targets);
  TerminalQueries(const TerminalQueries&) = delete;
  TerminalQueries& operator=(const TerminalQueries&) = delete;

  // The question whether the terminal decodes UTF-8, asked at `now`; its answer is waited for
  // (`GlyphsPending`).
  std::string AskGlyphs(uint64_t now);
  // Whether the glyph's answer is still to come.
  bool GlyphsPending() const { return glyphsAsked_ && !glyphsAnswered_; }
  // No more waiting for it: a cursor report that comes later is no answer.
  void StopWaitingForGlyphs() { glyphsAnswered_ = true; }
  // The questions for synchronized output and the keyboard modes, asked at `now` and answered
  // whenever they are.
  std::string AskModes(uint64_t now);

  const TerminalAnswers& Answers() const { return answers_; }
  const KeyboardProtocol& Keyboard() const { return keyboard_; }

  bool Take(const Token& t) override;

 private:
  bool TakeGlyphAnswer(const Token& t);
  void Asked(uint64_t now);
  // The device attributes came: the oldest set of questions is answered.
  void Answered();
  bool TakeStringAnswer(const Token& t);

  InputDecoder& decoder_;
  AnswerTargets& targets_;
  KeyboardProtocol keyboard_;
  TerminalAnswers answers_;
  std::optional<int> cursorStyle_;  // the first DECRQSS answer counts
  bool glyphsAsked_ = false;
  bool glyphsAnswered_ = false;
  // When each set of questions whose device attributes have not come was asked, oldest first.
  uint64_t asked_[2] = {};
  size_t askedCount_ = 0;
};

}  // namespace faces
