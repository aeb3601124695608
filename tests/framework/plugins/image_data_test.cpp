#include "framework/plugins/image_data.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "base/glib_ptr.h"
#include "base/os_error.h"

namespace ostel::fw::plugins {
namespace {

const std::string kFixtures = OSTEL_PLUGIN_FIXTURES;

std::vector<std::uint8_t> read_fixture(const std::string& name) {
  std::ifstream in(kFixtures + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageData, RgbaMustMatchTheSize) {
  auto ok = image_from_rgba(std::vector<std::uint8_t>(2 * 3 * 4, 7), 2, 3);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().width, 2U);
  EXPECT_EQ(ok.value().height, 3U);
  EXPECT_EQ(image_from_rgba(std::vector<std::uint8_t>(23, 0), 2, 3).error(),
            "rgba has 23 bytes, but a 2x3 image needs 24");
  EXPECT_EQ(image_from_rgba({}, 0, 3).error(), "image width and height must not be zero");
  // A size whose byte count overflows 32 bits is refused, not wrapped round to a match.
  EXPECT_FALSE(image_from_rgba(std::vector<std::uint8_t>(0), 65536, 65536).ok());
}

TEST(ImageData, DecodesKnownPixelsWithStraightAlpha) {
  struct Case {
    std::string file;
    std::uint32_t width, height;
    std::vector<std::uint8_t> rgba;
  };
  const std::vector<Case> cases{
      {"rgba-2x2.png", 2, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40}},
      {"rgb-3x1.png", 3, 1, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}},
      {"bmp-2x2.ico", 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 200, 100, 50, 128}},
  };
  for (const auto& c : cases) {
    auto bytes = read_fixture(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    auto image = decode_image(bytes);
    ASSERT_TRUE(image.ok()) << c.file << ": " << image.error();
    EXPECT_EQ(image.value().width, c.width) << c.file;
    EXPECT_EQ(image.value().height, c.height) << c.file;
    EXPECT_EQ(image.value().rgba, c.rgba) << c.file;

    auto from_file = load_image_file(kFixtures + "/" + c.file);
    ASSERT_TRUE(from_file.ok()) << c.file;
    EXPECT_EQ(from_file.value().rgba, c.rgba) << c.file;
  }
}

TEST(ImageData, DecodesJpeg) {
  // A solid 4x4 colour, encoded by gdk-pixbuf's own JPEG writer.
  auto pixbuf = base::adopt_gref(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4));
  gdk_pixbuf_fill(pixbuf.get(), 0x3080c0ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  base::GErrorPtr error;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "jpeg", error.out(),
                                        "quality", "100", nullptr))
      << error.message();
  base::GCharPtr owned(buffer);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  auto image = decode_image(bytes);
  ASSERT_TRUE(image.ok()) << image.error();
  ASSERT_EQ(image.value().width, 4U);
  ASSERT_EQ(image.value().rgba.size(), 64U);
  const std::vector<int> want{0x30, 0x80, 0xc0, 255};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(image.value().rgba[i], want[i], 3) << i;
}

TEST(ImageData, BrokenAndUnreadableFiles) {
  auto text = decode_image(read_fixture("not-an-image.png"));
  ASSERT_FALSE(text.ok());
  EXPECT_TRUE(text.error().starts_with("could not decode image: ")) << text.error();
  EXPECT_EQ(decode_image({}).error(), "image data is empty");

  auto missing = load_image_file(kFixtures + "/no-such-file.png");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(load_image_file(kFixtures).error(), "Is a directory (os error 21)");
  EXPECT_EQ(base::os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(ImageData, PixbufRoundTrip) {
  ImageData image{{1, 2, 3, 4, 5, 6, 7, 8}, 2, 1};
  auto pixbuf = base::adopt_gref(pixbuf_from_image(image));
  ASSERT_TRUE(pixbuf);
  auto back = image_from_pixbuf(pixbuf.get());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value().rgba, image.rgba);
  EXPECT_EQ(pixbuf_from_image(ImageData{{1, 2, 3}, 2, 1}), nullptr);
}

}  // namespace
}  // namespace ostel::fw::plugins
