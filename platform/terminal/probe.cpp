#include "platform/terminal/probe.h"

#include <cctype>

namespace platform {

namespace {

enum class Match { No, Partial, CursorReport, Attributes };

struct Scan {
  Match match = Match::No;
  size_t length = 0;
  int row = 0, col = 0;
};

// Whether `s` starts with a cursor report (ESC [ row ; col R) or the device attributes
// (ESC [ ? params c), or could once more bytes come.
Scan ScanAnswer(std::string_view s) {
  Scan r;
  if (s.size() < 2) return {s.size() == 1 ? Match::Partial : Match::No};
  if (s[0] != '\x1b' || s[1] != '[') return r;
  size_t i = 2;
  if (i == s.size()) return {Match::Partial};
  if (s[i] == '?') {
    for (++i; i < s.size(); ++i) {
      if (s[i] == 'c') return {Match::Attributes, i + 1};
      if (!std::isdigit(static_cast<unsigned char>(s[i])) && s[i] != ';') return r;
    }
    return {Match::Partial};
  }
  int numbers[2] = {0, 0};
  int at = 0;
  bool digits = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      if (numbers[at] < 10000) numbers[at] = numbers[at] * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && at == 0 && digits) {
      at = 1;
      digits = false;
    } else if (c == 'R' && at == 1 && digits) {
      return {Match::CursorReport, i + 1, numbers[0], numbers[1]};
    } else {
      return r;
    }
  }
  return {Match::Partial};
}

}  // namespace

std::string GlyphProbe::Take(std::string_view bytes) {
  pending_.append(bytes);
  std::string passed;
  size_t i = 0;
  while (i < pending_.size()) {
    if (pending_[i] != '\x1b') {
      passed.push_back(pending_[i++]);
      continue;
    }
    const Scan s = ScanAnswer(std::string_view(pending_).substr(i));
    if (s.match == Match::Partial) break;
    if (s.match == Match::No) {
      passed.push_back(pending_[i++]);
      continue;
    }
    if (s.match == Match::Attributes) {
      done_ = true;
    } else if (s.row == kQuestionRow) {
      utf8_ = s.col == 2;
    } else {
      // A report for another row is a key that looks like one (a function key with modifiers).
      passed.append(pending_, i, s.length);
    }
    i += s.length;
  }
  pending_.erase(0, i);
  return passed;
}

std::string GlyphProbe::Rest() {
  std::string rest;
  rest.swap(pending_);
  return rest;
}

}  // namespace platform
