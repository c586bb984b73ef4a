#include <gtest/gtest.h>
#include <png.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "faces/window/png_file.h"

namespace {

using faces::window::WritePng;

class PngFile : public testing::Test {
 protected:
  void SetUp() override {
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
  std::ofstream(there) << "mine";
  std::string error;
  EXPECT_FALSE(WritePng(there, pixels.data(), 2, 2, error));
  EXPECT_FALSE(error.empty());
  std::ifstream in(there);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
  error.clear();
  const std::string nowhere = (dir_ / "no-such-folder" / "b.png").string();
  EXPECT_FALSE(WritePng(nowhere, pixels.data(), 2, 2, error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  // libpng refusing the picture (no width) is a failure with its reason, and the file it had begun
  // is gone.
  error.clear();
  const std::string refused = (dir_ / "refused.png").string();
  EXPECT_FALSE(WritePng(refused, pixels.data(), 0, 2, error));
  EXPECT_NE(error.find("IHDR"), std::string::npos) << error;  // libpng's own words
  EXPECT_FALSE(std::filesystem::exists(refused));
}

// A whole screen's picture, 720 x 400, laid out so that its last pixel ends a page and the page after
// it is unreadable: a pixel read past the picture ends the test at once, sanitizer or not. Every
// pixel comes back.
TEST_F(PngFile, AScreensPictureIsReadToItsLastPixelAndNoFurther) {
  constexpr int kW = 720, kH = 400;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t bytes = static_cast<size_t>(kW) * kH * sizeof(uint32_t);
  const size_t mapped = (bytes + page - 1) / page * page + page;
  void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(map) + mapped - page, page, PROT_NONE), 0);
  auto* pixels = reinterpret_cast<uint32_t*>(static_cast<char*>(map) + mapped - page - bytes);
  for (size_t i = 0; i < static_cast<size_t>(kW) * kH; ++i)
    pixels[i] = static_cast<uint32_t>((i * 2654435761u) & 0xFFFFFF);  // every pixel its own
  const std::string path = (dir_ / "screen.png").string();
  std::string error;
  ASSERT_TRUE(WritePng(path, pixels, kW, kH, error)) << error;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  ASSERT_EQ(image.width, static_cast<png_uint_32>(kW));
  ASSERT_EQ(image.height, static_cast<png_uint_32>(kH));
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  size_t wrong = 0;
  for (size_t i = 0; i < static_cast<size_t>(kW) * kH; ++i)
    wrong += (static_cast<uint32_t>(rgb[3 * i]) << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]) != pixels[i];
  EXPECT_EQ(wrong, 0u);
  munmap(map, mapped);
}

}  // namespace
