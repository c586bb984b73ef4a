// The option parser is glibc's getopt_long (long options, their unique abbreviations, "--opt value"
// as well as "--opt=value", "--" to end the options), quiet, with our own messages: each says
// which argument is wrong and why.
#include "apps/cli/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cli {

namespace {

// Parse knows this option and kVersion by their addresses and only sets a flag for them. Their
// `apply` is empty and must not be called: an empty std::function throws.
const Option kHelp{"help", 'h', "", "Show this help and exit.", nullptr};
const Option kVersion{"version", 'V', "", "Show the version and the licences and exit.", nullptr};

// The result points into `program.options`, so `program` must outlive it. The order counts: Parse
// turns an option's place in this list into the code getopt_long returns, and the usage, the help
// and the manual list the options in the same order, --help and --version last.
std::vector<const Option*> AllOptions(const Program& program) {
  std::vector<const Option*> all;
  for (const Option& o : program.options) all.push_back(&o);
  all.push_back(&kHelp);
  all.push_back(&kVersion);
  return all;
}

std::string Quoted(std::string_view s) {
  std::string q(1, '\'');
  q.append(s);
  q += '\'';
  return q;
}

// Where the user wrote a long option: "--sca=3" -> "sca".
std::string_view LongName(std::string_view arg) {
  // The argument must start with "--"; Refusal and Parse both check that first. Without a '=' the
  // find gives npos and the whole rest is the name.
  arg.remove_prefix(2);
  return arg.substr(0, arg.find('='));
}

// The options whose long names begin with `prefix` (one exact match wins).
std::vector<const Option*> Matching(const std::vector<const Option*>& all, std::string_view prefix) {
  std::vector<const Option*> found;
  for (const Option* o : all) {
    // An exact name returns at once and drops the longer names collected so far, so an option
    // whose name begins another's is not ambiguous when written in full.
    if (o->name == prefix) return {o};
    if (o->name.compare(0, prefix.size(), prefix) == 0) found.push_back(o);
  }
  return found;
}

// Why getopt_long refused `arg` (it says only that it did).
std::string Refusal(const std::vector<const Option*>& all, std::string_view arg, int optopt) {
  // getopt_long returns the same '?' for an unknown, an ambiguous and an overfilled long option,
  // so the cause is worked out again from the names. With options "scale" and "screen", "--sc=3"
  // gives "ambiguous option '--sc' (--scale, --screen)".
  if (arg.substr(0, 2) == "--") {
    const std::vector<const Option*> found = Matching(all, LongName(arg));
    if (found.size() > 1) {
      std::string names;
      for (const Option* o : found) names += (names.empty() ? "--" : ", --") + o->name;
      return "ambiguous option " + Quoted(arg.substr(0, arg.find('='))) + " (" + names + ")";
    }
    // One match, no value wanted and a '=' present: "--help=x" ends as "option --help takes no
    // value".
    if (found.size() == 1 && found[0]->valueName.empty() && arg.find('=') != std::string_view::npos)
      return "option --" + found[0]->name + " takes no value";
    return "unknown option " + Quoted(arg);
  }
  // Short options can be run together, so only the refused letter is quoted: "-hx" gives '-x'.
  return "unknown option " + Quoted(std::string("-") + static_cast<char>(optopt));
}

// Paragraphs of a text: blank lines part them, single line breaks are spaces.
std::vector<std::string> Paragraphs(std::string_view text) {
  // "a\nb\n\nc" gives "a b" and "c". Several blank lines in a row part only once, and an empty
  // text gives no paragraphs, as an empty `current` is not stored.
  std::vector<std::string> out;
  std::string current;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (line.find_first_not_of(' ') == std::string_view::npos) {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      if (!current.empty()) current += ' ';
      current += line;
    }
    pos = end + 1;
  }
  // The last paragraph usually has no blank line after it to store it.
  if (!current.empty()) out.push_back(current);
  return out;
}

// There is no escape for the two marks, so a help text cannot show a backtick or a tilde. Callers
// strip the marks before wrapping, so that widths count only what is printed.
std::string Plain(std::string_view marked) {
  std::string out;
  for (char c : marked)
    if (c != '`' && c != '~') out += c;
  return out;
}

// `text` broken into lines of at most `width` columns, each after `indent` spaces, the first line
// after `first` instead (which may be longer than the indent: then the text starts on the next).
std::string Wrapped(std::string_view text, size_t indent, std::string first = "", size_t width = 79) {
  std::string out;
  std::string line = first;
  // At least one space must part `first` from the text. With an indent of 20, a term of 19
  // characters keeps its text beside it, and one of 20 gets a line of its own.
  if (line.size() + 1 > indent && !line.empty()) {
    out += line + "\n";
    line.clear();
  }
  auto pad = [&] { line.resize(std::max(line.size(), indent), ' '); };
  pad();
  // Tells whether the line holds a word yet; its length cannot, because the padding or `first` is
  // already in it.
  bool empty = true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(pos, end - pos);
    pos = end + 1;
    // Runs of spaces and a leading space give empty words and vanish; Usage relies on this, as its
    // options start with a space.
    if (word.empty()) continue;
    // A word longer than the room left on a fresh line is put there whole and runs past `width`;
    // it is not cut.
    if (!empty && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
      pad();
      empty = true;
    }
    if (!empty) line += ' ';
    line += word;
    empty = false;
  }
  // The last line is written even when no word came, so an empty text still gives one line.
  out += line + "\n";
  return out;
}

std::string HelpTerm(const Option& o) {
  // The four spaces take the place of "-h, ", so that the long names line up.
  std::string term = o.shortName ? std::string("-") + o.shortName + ", " : "    ";
  term += "--" + o.name;
  if (!o.valueName.empty()) term += "=" + o.valueName;
  return term;
}

// Roff: a backslash is \e, a dash a minus sign (\-), a dot or quote at a line's start is
// protected; `bold` and ~italic~ marks become font changes.
std::string Roff(std::string_view marked) {
  // One pass over the input, so the backslashes written here are not escaped again. Both flags
  // start off in each call, so a pair of marks must open and close within one text.
  std::string out;
  bool bold = false, italic = false;
  for (char c : marked) {
    switch (c) {
      case '\\':
        out += "\\e";
        break;
      case '-':
        out += "\\-";
        break;
      case '`':
        // Closing either mark goes back to roman, not to the font before it, so the marks cannot
        // be nested.
        out += (bold = !bold) ? "\\fB" : "\\fR";
        break;
      case '~':
        out += (italic = !italic) ? "\\fI" : "\\fR";
        break;
      default:
        out += c;
    }
  }
  // \& prints nothing, but it keeps roff from reading the dot or quote as the start of a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string RoffOptionTerm(const Option& o) {
  // Without a short name nothing is padded here, unlike in HelpTerm: .TP does the layout.
  std::string term = o.shortName ? std::string("\\fB\\-") + o.shortName + "\\fR, " : "";
  term += "\\fB\\-\\-" + Roff(o.name) + "\\fR";
  if (!o.valueName.empty()) term += "=\\fI" + Roff(o.valueName) + "\\fR";
  return term;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

// What the parser takes beyond the options' own forms, with this program's options as examples.
std::string CommandLineNote(const Program& program) {
  const std::vector<const Option*> all = AllOptions(program);
  const Option& first = *all.front();
  // The shortest beginning of its name that no other option's shares.
  size_t length = 1;
  while (length < first.name.size() && std::any_of(all.begin(), all.end(), [&](const Option* o) {
           return o != &first && o->name.compare(0, length, first.name, 0, length) == 0;
         }))
    ++length;
  std::string note = "Long options may be shortened to any unique beginning (`--" +
                     first.name.substr(0, length) + "` for `--" + first.name + "`)";
  const auto valued =
      std::find_if(all.begin(), all.end(), [](const Option* o) { return !o->valueName.empty(); });
  if (valued != all.end()) {
    const Option& o = **valued;
    note += "; a value follows `=` or comes as the next argument (`--" + o.name + "=`~" + o.valueName +
            "~ or `--" + o.name + "` ~" + o.valueName + "~)";
  }
  return note + ".";
}

// getopt_long keeps its place in the globals optind, optarg and optopt, so two calls must not run
// at the same time.
Parsed Parse(const Program& program, int argc, char* const* argv) {
  const std::vector<const Option*> all = AllOptions(program);
  std::vector<option> longs;
  std::string shorts = "+:";  // stop at the first operand; ':' reports a missing value apart
  for (size_t i = 0; i < all.size(); ++i) {
    const Option& o = *all[i];
    const int has = o.valueName.empty() ? no_argument : required_argument;
    // Codes from 256 up cannot be mistaken for a short option's letter, '?' or ':'. With the three
    // options scale, aspect and fill, --scale is 256, --help 259 and --version 260. The name is a
    // pointer into `program`, not a copy.
    longs.push_back({o.name.c_str(), has, nullptr, 256 + static_cast<int>(i)});
    if (o.shortName) {
      shorts += o.shortName;
      if (has == required_argument) shorts += ':';
    }
  }
  // getopt_long finds the end of the table by this entry of zeros.
  longs.push_back({nullptr, 0, nullptr, 0});

  Parsed result;
  bool help = false, version = false;
  optind = 0;  // a fresh scan (glibc), however often this is called
  opterr = 0;
  for (;;) {
    // The index of the argument about to be read, taken before the call moves optind on. It is
    // what the messages quote. The 0 that asks for a fresh scan stands for argv[1].
    const int before = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    const std::string_view arg = argv[std::min(before, argc - 1)];
    const Option* o = nullptr;
    if (c >= 256) {
      o = all[static_cast<size_t>(c - 256)];
    } else if (c == '?') {
      return {Action::Error, Refusal(all, arg, optopt)};
    } else if (c == ':') {
      // For a long option the name may be shortened: "--sca" as the last argument gives "option
      // --scale needs a value (N)". An empty name means a short option, which is looked up by its
      // letter in optopt.
      const std::string_view name = arg.substr(0, 2) == "--" ? LongName(arg) : std::string_view();
      for (const Option* each : all)
        if (name.empty() ? each->shortName == optopt : each->name.compare(0, name.size(), name) == 0)
          o = each;
      return {Action::Error, "option --" + (o ? o->name : std::string(1, static_cast<char>(optopt))) +
                                 " needs a value" + (o ? " (" + o->valueName + ")" : "")};
    } else {
      for (const Option* each : all)
        if (each->shortName == c) o = each;
    }
    // Only noted, so that the rest is still checked: "--help --nope" is an error, not a help text.
    if (o == &kHelp) {
      help = true;
    } else if (o == &kVersion) {
      version = true;
    } else if (o) {
      // optarg is null for an option without a value. "--scale=" gives an empty value too, and it
      // is left to `apply` to refuse it.
      const std::string_view value = optarg ? std::string_view(optarg) : std::string_view();
      // What earlier options have already set stays set when a later one fails.
      if (std::string why = o->apply(value); !why.empty())
        return {Action::Error, "bad value " + Quoted(value) + " for --" + o->name + ": " + why};
    }
  }
  // The scan stops at the first operand or after "--", so whatever is left from optind on is an
  // operand, and no program here takes one. This comes before --help is answered; with both flags
  // set, help wins over version.
  if (optind < argc) return {Action::Error, "unexpected argument " + Quoted(argv[optind])};
  if (help)
    result.action = Action::Help;
  else if (version)
    result.action = Action::Version;
  return result;
}

std::string Usage(const Program& program) {
  std::string options;
  for (const Option* o : AllOptions(program)) {
    options += " [--" + o->name;
    if (!o->valueName.empty()) options += "=" + o->valueName;
    options += "]";
  }
  const std::string head = "usage: " + program.name;
  // Each bracketed option is one word to Wrapped, so a line does not break inside it. "usage:
  // tivrolan" has 15 characters, so further lines start at column 16, under the first option.
  return Wrapped(options, head.size() + 1, head);
}

std::string HelpText(const Program& program) {
  std::string out = Usage(program);
  std::string summary = Plain(program.summary);
  if (!summary.empty()) summary = Upper(summary.substr(0, 1)) + summary.substr(1) + ".";
  out += Wrapped(summary, 0);
  out += "\nOptions:\n";
  for (const Option* o : AllOptions(program)) out += Wrapped(Plain(o->help), 20, "  " + HelpTerm(*o));
  out += "\n" + Wrapped(Plain(CommandLineNote(program)), 0);
  for (const Section& s : program.sections) {
    if (!s.inHelp) continue;
    const std::string title = Upper(s.title.substr(0, 1)) + s.title.substr(1);  // "keys" -> "Keys"
    out += "\n" + title + ":\n";
    for (const std::string& p : Paragraphs(s.text)) out += Wrapped(Plain(p), 2);
    for (const Entry& e : s.entries) out += Wrapped(Plain(e.text), 20, "  " + Plain(e.term));
  }
  out += "\nThe manual tells more: man " + program.name + "\n";
  return out;
}

std::string VersionText(const Program& program) {
  std::string out = program.name + " " + program.version + "\n";
  for (const std::string& p : Paragraphs(program.credits)) out += Wrapped(Plain(p), 0);
  return out;
}

std::string ManPage(const Program& program, std::string_view date) {
  std::string out;
  out += ".TH " + Upper(program.name) + " 1 \"" + std::string(date) + "\" \"tivrolan " + program.version +
         "\" \"User Commands\"\n";
  out += ".nh\n";  // no hyphens: option names and file names must stay whole at a line's end
  out += ".SH NAME\n" + Roff(program.name) + " \\- " + Roff(program.summary) + "\n";
  out += ".SH SYNOPSIS\n.B " + Roff(program.name) + "\n";
  for (const Option* o : AllOptions(program)) {
    out += "[\\fB\\-\\-" + Roff(o->name) + "\\fR";
    if (!o->valueName.empty()) out += "=\\fI" + Roff(o->valueName) + "\\fR";
    out += "]\n";
  }
  auto paragraphs = [&](std::string_view text) {
    bool first = true;
    for (const std::string& p : Paragraphs(text)) {
      if (!first) out += ".PP\n";
      out += Roff(p) + "\n";
      first = false;
    }
  };
  out += ".SH DESCRIPTION\n";
  paragraphs(program.description);
  out += ".SH OPTIONS\n" + Roff(CommandLineNote(program)) + "\n";
  for (const Option* o : AllOptions(program))
    out += ".TP\n" + RoffOptionTerm(*o) + "\n" + Roff(o->help) + "\n";
  for (const Section& s : program.sections) {
    out += ".SH " + Upper(s.title) + "\n";
    paragraphs(s.text);
    for (const Entry& e : s.entries) out += ".TP\n" + Roff(e.term) + "\n" + Roff(e.text) + "\n";
  }
  if (!program.credits.empty()) {
    out += ".SH COPYRIGHT\n";
    paragraphs(program.credits);
  }
  if (!program.seeAlso.empty()) {
    out += ".SH SEE ALSO\n";
    for (size_t i = 0; i < program.seeAlso.size(); ++i) {
      const std::string& ref = program.seeAlso[i];
      const size_t paren = ref.find('(');
      out += ".BR " + Roff(ref.substr(0, paren)) + " " + ref.substr(paren) +
             (i + 1 < program.seeAlso.size() ? "," : "") + "\n";
    }
  }
  return out;
}

int WriteOut(std::string_view text, std::FILE* out) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // The text may sit in the stream's buffer still: only the flush says whether it reached its file.
  if (written && std::fflush(out) == 0 && !std::ferror(out)) return 0;
  return errno != 0 ? errno : EIO;
}

std::optional<int> Handle(const Program& program, int argc, char* const* argv, std::FILE* out,
                          std::FILE* err) {
  const Parsed parsed = Parse(program, argc, argv);
  std::string text;
  switch (parsed.action) {
    case Action::Run:
      return std::nullopt;
    case Action::Help:
      text = HelpText(program);
      break;
    case Action::Version:
      text = VersionText(program);
      break;
    case Action::Error:
      std::fprintf(err, "%s: %s\n%sTry '%s --help' for more.\n", program.name.c_str(), parsed.error.c_str(),
                   Usage(program).c_str(), program.name.c_str());
      return kUsageExitCode;
  }
  // A full disk or a closed output must not pass for a shown help: say so, as GNU programs do.
  if (const int error = WriteOut(text, out); error != 0) {
    std::fprintf(err, "%s: write error: %s\n", program.name.c_str(), std::strerror(error));
    return 1;
  }
  return 0;
}

}  // namespace cli
