// The window's settings as the user last left them (scale, fill, aspect, sound), kept for the next
// start in the XDG config folder: tivrolan/tivrolan-vga.conf, lines of `name=value`.
//
// The file is written whole to a temporary file beside it and renamed over it, so that a reader
// (another window starting) finds the old settings or the new, never half of them. A file that
// cannot be read or does not read as settings is left out, with one line to say why; a setting
// the command line gives wins over the file's for that run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace faces::window {

struct Settings {
  std::optional<int> scale;  // the window's scale; none: the largest that fits
  std::optional<bool> fill, aspect43, mute;
  bool operator==(const Settings&) const = default;
};

// The settings file, given XDG_CONFIG_HOME and HOME (null when unset): tivrolan/tivrolan-vga.conf
// under $XDG_CONFIG_HOME when it is an absolute path, else under $HOME/.config; empty when neither
// gives one.
std::string SettingsPath(const char* xdgConfigHome, const char* home);

// The settings in `text`, or nothing with what is wrong in `error` (the line and why). Blank lines
// and lines starting with '#' are passed over.
std::optional<Settings> ParseSettings(std::string_view text, std::string& error);
// The file's text for `settings`: a line for each that is set.
std::string FormatSettings(const Settings& settings);

// The settings in the file at `path`: none set where there is no file; where it cannot be read
// or is damaged, none set and `warning` says so in one line.
Settings LoadSettings(const std::string& path, std::string& warning);
// Writes `settings` to `path` (its folders made, the user's alone, where they are not there
// yet); false with the reason in `error` when it cannot.
bool SaveSettings(const std::string& path, const Settings& settings, std::string& error);

// The settings of one run of the window: read at its start from the user's file (none where
// `remember` is false: nothing is read or kept), changed as the user changes them, and written
// back whole at each change. A file that cannot be read, or written, is said once on standard
// error, and the run goes on the same without it.
class KeptSettings {
 public:
  explicit KeptSettings(bool remember);
  const Settings& Get() const { return settings_; }
  // Sets one of them and keeps them all.
  template <typename T>
  void Keep(std::optional<T> Settings::*which, T value) {
    settings_.*which = value;
    Save();
  }

 private:
  void Save();

  std::string path_;  // empty: nothing is remembered
  Settings settings_;
  bool saveFailed_ = false;
};

}  // namespace faces::window
