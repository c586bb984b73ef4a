/*
 * Writes small pictures with WritePng and checks the result on disk: a new file is read back
 * through libpng and compared pixel by pixel, an existing file keeps its contents, and a path in a
 * folder that does not exist gives an error and no file. The fixture gives each test a temporary
 * folder and removes it afterwards.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/desktop/png_file.h"

namespace {

using platform::desktop::WritePng;

class PngFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("tivrolan-png-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(PngFile, ThePicturesPixelsComeBackExactly) {
  // Every channel on its own, so that one written in the wrong place shows.
  const std::vector<uint32_t> pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
  const std::string path = (dir_ / "a.png").string();
  std::string error;
  ASSERT_TRUE(WritePng(path, pixels.data(), 3, 2, error)) << error;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);  // RGB, no alpha
  // Set before PNG_IMAGE_SIZE, which computes from it: 3 x 2 pixels of 3 bytes make 18.
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  std::vector<uint32_t> back;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) back.push_back(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  EXPECT_EQ(back, pixels);
}

TEST_F(PngFile, AFileThereIsNeverReplacedAndAFailureLeavesNothing) {
  const std::vector<uint32_t> pixels(4, 0xAA5500);
  const std::string there = (dir_ / "there.png").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // WritePng runs.
  std::ofstream(there) << "mine";
  std::string error;
  EXPECT_FALSE(WritePng(there, pixels.data(), 2, 2, error));
  EXPECT_FALSE(error.empty());
  std::ifstream in(there);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
  // Emptied so that the message compared below comes from the second call.
  error.clear();
  const std::string nowhere = (dir_ / "no-such-folder" / "b.png").string();
  EXPECT_FALSE(WritePng(nowhere, pixels.data(), 2, 2, error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

}  // namespace
