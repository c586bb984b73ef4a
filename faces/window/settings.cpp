/*
 * Turns the window's settings into text and back, and moves that text between memory and disk.
 * `KeptSettings` works out the path once, loads from it, and at each change formats the whole set
 * and saves it again. Reading is all or nothing: one bad line drops the good ones with it. The
 * functions below hand their failures back as text, and `KeptSettings` is what prints them. An
 * empty path stands for nothing to load or save.
 */
#include "faces/window/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace faces::window {

namespace {

constexpr int kMaxScale = 99;
// Settings are a few lines: a file longer than this is not a settings file.
constexpr size_t kLongest = 65536;

std::optional<bool> YesNo(std::string_view v) {
  if (v == "yes") return true;
  if (v == "no") return false;
  return std::nullopt;
}

// '\r' is cut at the end only, so a file with CRLF line ends reads the same as one with LF.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Every folder on the way to `path`'s own that is not there yet, made the user's alone.
bool MakeFolders(const std::string& path, std::string& error) {
  // Starting at 1 passes over the root slash, and what follows the last slash is never made a
  // folder: /a/b/c.conf makes /a, then /a/b.
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      error = folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// write may take only part of the text, so what it took is cut off the front and the rest offered
// again.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string SettingsPath(const char* xdgConfigHome, const char* home) {
  // A relative XDG_CONFIG_HOME is to be ignored, as the XDG base directory rules say.
  if (xdgConfigHome && xdgConfigHome[0] == '/')
    return std::string(xdgConfigHome) + "/tivrolan/tivrolan-vga.conf";
  if (home && home[0] == '/') return std::string(home) + "/.config/tivrolan/tivrolan-vga.conf";
  return {};
}

std::optional<Settings> ParseSettings(std::string_view text, std::string& error) {
  Settings s;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // A last line without a newline is taken whole: npos + 1 would wrap to 0, remove nothing and
    // loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    const std::string_view name = Trim(line.substr(0, eq)), value = eq == std::string_view::npos
                                                                        ? std::string_view{}
                                                                        : Trim(line.substr(eq + 1));
    const std::string where = "line " + std::to_string(number) + ": ";
    if (eq == std::string_view::npos) {
      error = where + "not name=value";
      return std::nullopt;
    }
    if (name == "scale") {
      int n = 0;
      // The number must use up the whole value: "2x" stops before the x and is refused; "0" and
      // "100" fail the range.
      const auto [at, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc{} || at != value.data() + value.size() || n < 1 || n > kMaxScale) {
        error = where + "scale is a whole number from 1 to " + std::to_string(kMaxScale);
        return std::nullopt;
      }
      // A setting given twice keeps its last value: scale=2 and then scale=3 gives 3.
      s.scale = n;
    } else if (name == "fill" || name == "mute") {
      const std::optional<bool> v = YesNo(value);
      if (!v) {
        error = where + std::string(name) + " is yes or no";
        return std::nullopt;
      }
      (name == "fill" ? s.fill : s.mute) = v;
    } else if (name == "aspect") {
      if (value != "4:3" && value != "square") {
        error = where + "aspect is 4:3 or square";
        return std::nullopt;
      }
      s.aspect43 = value == "4:3";
    } else {
      error = where + "no setting '" + std::string(name) + "'";
      return std::nullopt;
    }
  }
  return s;
}

std::string FormatSettings(const Settings& s) {
  std::string out = "# tivrolan-vga's window as it was last left; rewritten as it changes.\n";
  if (s.scale) out += "scale=" + std::to_string(*s.scale) + "\n";
  if (s.fill) out += std::string("fill=") + (*s.fill ? "yes" : "no") + "\n";
  if (s.aspect43) out += std::string("aspect=") + (*s.aspect43 ? "4:3" : "square") + "\n";
  if (s.mute) out += std::string("mute=") + (*s.mute ? "yes" : "no") + "\n";
  return out;
}

Settings LoadSettings(const std::string& path, std::string& warning) {
  warning.clear();
  if (path.empty()) return {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // No file yet is an ordinary first start, so it gives no warning.
    if (errno != ENOENT) warning = path + ": " + std::strerror(errno) + "; the settings are left out";
    return {};
  }
  std::string text;
  char buf[4096];
  bool failed = false;
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    // Reading stops once past the limit, so at most one buffer more than it is held.
    if (text.size() > kLongest) break;
  }
  // Kept before close, which may change errno.
  const int readErrno = errno;
  close(fd);
  std::string error;
  std::optional<Settings> s;
  if (failed)
    error = std::strerror(readErrno);
  else if (text.size() > kLongest)
    error = "too long for a settings file";
  else
    s = ParseSettings(text, error);
  if (!s) {
    warning = path + ": " + error + "; the settings are left out";
    return {};
  }
  return *s;
}

bool SaveSettings(const std::string& path, const Settings& settings, std::string& error) {
  if (path.empty() || !MakeFolders(path, error)) return false;
  // The temporary file is in the target's own folder because rename cannot cross file systems.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // The data is forced to disk before the rename, so that a crash does not leave the real name on
  // a partly written file.
  const bool written = WriteAll(fd, FormatSettings(settings)) && fsync(fd) == 0;
  const int writeErrno = errno;
  // close stands first so that the descriptor is released whether or not the write worked. A
  // failed write or close then skips the rename, and the old file stays as it was.
  if (close(fd) != 0 || !written || rename(temp.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(written ? errno : writeErrno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

KeptSettings::KeptSettings(bool remember) {
  if (remember) path_ = SettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  std::string warning;
  // With `remember` false the path is still empty here, and the load gives unset settings without
  // touching the disk.
  settings_ = LoadSettings(path_, warning);
  if (!warning.empty()) std::fprintf(stderr, "tivrolan-vga: %s\n", warning.c_str());
}

void KeptSettings::Save() {
  if (path_.empty()) return;
  std::string error;
  // The flag is never cleared: later changes still try to write, but a further failure is silent.
  if (!SaveSettings(path_, settings_, error) && !saveFailed_) {
    saveFailed_ = true;
    std::fprintf(stderr, "tivrolan-vga: cannot keep the window's settings: %s\n", error.c_str());
  }
}

}  // namespace faces::window
