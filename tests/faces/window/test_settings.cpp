/*
 * Checks the settings file of the window face from end to end: where it lies, how its text is
 * written and parsed, and how it is loaded and saved on disk. The first tests work on strings
 * alone, with an unset setting held as nullopt and a refused text giving no settings at all plus
 * one line of error. The later ones go through a fixture with a scratch folder for each process,
 * and saving and loading meet there only through the file. One of them changes process-wide limits
 * and folder permissions, so it depends on putting the limits back before its checks and on
 * TearDown undoing the permissions.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "faces/window/settings.h"

namespace {

using faces::window::FormatSettings;
using faces::window::LoadSettings;
using faces::window::ParseSettings;
using faces::window::SaveSettings;
using faces::window::Settings;
using faces::window::SettingsPath;

TEST(Settings, TheFileIsInTheXdgConfigFolder) {
  // An absolute config folder wins over the home folder. A null, empty or relative one falls back
  // to .config under home, and a home that is missing or relative gives an empty path, which
  // SaveSettings refuses.
  EXPECT_EQ(SettingsPath("/c", "/home/u"), "/c/tivrolan/tivrolan-vga.conf");
  EXPECT_EQ(SettingsPath(nullptr, "/home/u"), "/home/u/.config/tivrolan/tivrolan-vga.conf");
  EXPECT_EQ(SettingsPath("relative", "/home/u"), "/home/u/.config/tivrolan/tivrolan-vga.conf");
  EXPECT_EQ(SettingsPath("", "/home/u"), "/home/u/.config/tivrolan/tivrolan-vga.conf");
  EXPECT_EQ(SettingsPath(nullptr, nullptr), "");
  EXPECT_EQ(SettingsPath(nullptr, "home"), "");
}

TEST(Settings, WhatIsWrittenReadsBackAndOnlyWhatIsSetIsWritten) {
  const Settings all{3, true, false, true};
  std::string error;
  EXPECT_EQ(ParseSettings(FormatSettings(all), error), all);
  // The text opens with a line that the parser skips, so the comparison starts after the first
  // newline. The third field, false here, is written as aspect=square.
  EXPECT_EQ(FormatSettings(all).substr(FormatSettings(all).find('\n') + 1),
            "scale=3\nfill=yes\naspect=square\nmute=yes\n");
  const Settings some{std::nullopt, std::nullopt, true, std::nullopt};
  EXPECT_EQ(ParseSettings(FormatSettings(some), error), some);
  // An empty text is valid and leaves every setting unset, which differs from the nullopt that a
  // refused text gives.
  EXPECT_EQ(ParseSettings("", error), Settings{});
  // Blanks round names and values, blank lines, comments and a file from another system's editor.
  EXPECT_EQ(ParseSettings("\n# mine\n  scale = 12 \r\n\tmute=no\nfill=no", error),
            (Settings{12, false, std::nullopt, false}));
  // A name given twice is no error: the later value wins.
  EXPECT_EQ(ParseSettings("scale=1\nscale=99", error),
            (Settings{99, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(Settings, ADamagedFileSaysWhereAndWhy) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"scale=0", "line 1: scale is a whole number from 1 to 99"},
      {"scale=100", "line 1: scale is a whole number from 1 to 99"},
      {"scale=2x", "line 1: scale is a whole number from 1 to 99"},
      {"scale=", "line 1: scale is a whole number from 1 to 99"},
      {"scale=99999999999", "line 1: scale is a whole number from 1 to 99"},
      {"\nfill=maybe", "line 2: fill is yes or no"},
      {"mute=1", "line 1: mute is yes or no"},
      {"aspect=16:9", "line 1: aspect is 4:3 or square"},
      {"scale=2\nzoom=2", "line 2: no setting 'zoom'"},
      {"scale 2", "line 1: not name=value"},
      {"\x89PNG\r\n", "line 1: not name=value"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a message left by the case before cannot pass for this one's.
    std::string error;
    EXPECT_EQ(ParseSettings(c.text, error), std::nullopt) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    // A test may have taken away write permission on the folder, and without it the entries inside
    // could not be removed.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("tivrolan-settings-" + std::to_string(getpid()));
};

// Saved into folders made the user's alone, by a rename: nothing else is left beside the file,
// and what is saved is what the next start reads.
TEST_F(SettingsFile, SavedWholeAndReadBack) {
  const std::string path = (folder_ / "config/tivrolan/tivrolan-vga.conf").string();
  // The stale text shows that a load without trouble clears the warning.
  std::string warning = "stale", error;
  EXPECT_EQ(LoadSettings(path, warning), Settings{});
  EXPECT_EQ(warning, "") << "no file yet is no trouble";
  const Settings s{2, true, true, false};
  ASSERT_TRUE(SaveSettings(path, s, error)) << error;
  EXPECT_EQ(LoadSettings(path, warning), s);
  EXPECT_EQ(warning, "");
  struct stat st {};
  ASSERT_EQ(stat((folder_ / "config/tivrolan").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((folder_ / "config").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Saved again over it: the new settings, and still the one file.
  const Settings t{std::nullopt, false, std::nullopt, true};
  ASSERT_TRUE(SaveSettings(path, t, error)) << error;
  EXPECT_EQ(LoadSettings(path, warning), t);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder_ / "config/tivrolan"))
    files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST_F(SettingsFile, ADamagedOrUnreadableFileIsLeftOutWithOneLine) {
  const std::string path = (folder_ / "tivrolan-vga.conf").string();
  std::ofstream(path) << "scale=2\nfill=perhaps\n";
  std::string warning;
  // The valid scale=2 before the bad line is dropped too: a file counts whole or not at all.
  EXPECT_EQ(LoadSettings(path, warning), Settings{});
  EXPECT_EQ(warning, path + ": line 2: fill is yes or no; the settings are left out");
  // A folder where the file should be cannot be read as one.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_EQ(LoadSettings(path, warning), Settings{});
  EXPECT_EQ(warning, path + ": Is a directory; the settings are left out");
  // Nor can a file too long to be settings: 64 KiB of comment is the most.
  std::filesystem::remove(path);
  // 65528 + 1 + 8 = 65537 bytes, against a limit of 65536. The setting stands last, so the file
  // that just fits is seen to be read to its end.
  std::ofstream(path) << std::string(65528, '#') << "\nmute=yes";  // one byte more
  EXPECT_EQ(LoadSettings(path, warning), Settings{});
  EXPECT_EQ(warning, path + ": too long for a settings file; the settings are left out");
  std::filesystem::remove(path);
  std::ofstream(path) << std::string(65527, '#') << "\nmute=yes";
  EXPECT_EQ(LoadSettings(path, warning), (Settings{std::nullopt, std::nullopt, std::nullopt, true}));
  EXPECT_EQ(warning, "");
}

TEST_F(SettingsFile, WhereNothingCanBeSavedItSaysWhy) {
  std::ofstream(folder_ / "file") << "";
  std::string error;
  EXPECT_FALSE(SaveSettings((folder_ / "file/tivrolan/tivrolan-vga.conf").string(), Settings{}, error));
  EXPECT_EQ(error, (folder_ / "file/tivrolan").string() + ": Not a directory");
  EXPECT_FALSE(SaveSettings("", Settings{}, error));
  // A write cut short (by a file size limit here, as by a full disk) leaves the settings there were.
  const std::string kept = (folder_ / "kept.conf").string();
  const Settings before{2, false, false, false};
  ASSERT_TRUE(SaveSettings(kept, before, error)) << error;
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
  // again. The lines scale=3 and fill=yes alone take 8 + 9 = 17 bytes, so the write must fail.
  const rlimit small{16, limit.rlim_max};
  // By default this signal ends the process; ignored, it lets the write fail with an error that
  // SaveSettings can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  const bool saved = SaveSettings(kept, Settings{3, true, true, true}, error);
  // Restored before any check, as the limit would also cut off test output going to a file, and
  // before the signal's handling, so that no write in between can end the process.
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(saved);
  EXPECT_EQ(error, kept + ": File too large");
  std::string warning;
  EXPECT_EQ(LoadSettings(kept, warning), before);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder_)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u) << "a temporary file was left";  // "file" and the settings
  if (geteuid() != 0) {                                 // root writes anywhere
    // The folder can still be listed and entered, but no file can be created in it.
    std::filesystem::permissions(folder_,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(SaveSettings((folder_ / "tivrolan-vga.conf").string(), Settings{}, error));
    EXPECT_EQ(error, (folder_ / "tivrolan-vga.conf").string() + ": Permission denied");
  }
}

}  // namespace
