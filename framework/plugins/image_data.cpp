/*
 * Converts between encoded image bytes, packed RGBA buffers and GdkPixbuf objects. A file is read
 * whole into memory and handed to decode_image, and image_from_pixbuf flattens the loader's pixbuf
 * into four bytes per pixel with no row padding. image_from_rgba takes raw pixels instead and
 * checks their length against the stated size. pixbuf_from_image goes the other way and answers
 * null, not an error text, when it refuses an image. The functions share no state between calls.
 */
#include "framework/plugins/image_data.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/glib_ptr.h"
#include "base/os_error.h"

namespace ostel::fw::plugins {

Result<ImageData> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                  std::uint32_t height) {
  // 64-bit product: two 32-bit sides times four cannot overflow it.
  const std::uint64_t expected = std::uint64_t{width} * std::uint64_t{height} * 4U;
  if (width == 0 || height == 0) return Error{"image width and height must not be zero"};
  if (rgba.size() != expected) {
    return Error{"rgba has " + std::to_string(rgba.size()) + " bytes, but a " +
                 std::to_string(width) + "x" + std::to_string(height) + " image needs " +
                 std::to_string(expected)};
  }
  return ImageData{std::move(rgba), width, height};
}

Result<ImageData> image_from_pixbuf(GdkPixbuf* pixbuf) {
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return Error{"unsupported image format"};
  }
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  // Only four channels with alpha or three without pass, because the copy loop reads src[3]
  // exactly when alpha is set.
  if (!((channels == 4 && alpha) || (channels == 3 && !alpha))) {
    return Error{"unsupported image format"};
  }
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  if (w <= 0 || h <= 0) return Error{"image has no pixels"};
  const auto width = static_cast<std::size_t>(w);
  const auto height = static_cast<std::size_t>(h);
  // Rows may be padded: three RGB pixels take 9 bytes, yet the stride can be 12, so rows are
  // stepped by stride and not by width * pixel.
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const auto pixel = static_cast<std::size_t>(channels);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);

  ImageData out;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(h);
  out.rgba.resize(width * height * 4);
  for (std::size_t y = 0; y < height; ++y) {
    // The last row may be shorter than the stride: read only width * pixel bytes of it.
    const guint8* row = pixels + y * stride;
    std::uint8_t* dst = out.rgba.data() + y * width * 4;
    for (std::size_t x = 0; x < width; ++x) {
      const guint8* src = row + x * pixel;
      dst[x * 4 + 0] = src[0];
      dst[x * 4 + 1] = src[1];
      dst[x * 4 + 2] = src[2];
      dst[x * 4 + 3] = alpha ? src[3] : 255;
    }
  }
  return out;
}

Result<ImageData> decode_image(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return Error{"image data is empty"};
  auto loader = base::adopt_gref(gdk_pixbuf_loader_new());
  base::GErrorPtr error;
  if (!gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), error.out())) {
    // The loader has to be closed before its last reference goes, even after a failed write. A
    // second error object takes any close error, so the message of the write is the one reported.
    base::GErrorPtr ignored;
    gdk_pixbuf_loader_close(loader.get(), ignored.out());
    return Error{"could not decode image: " + error.message()};
  }
  // Close marks the end of the data, so truncated input may fail only here.
  if (!gdk_pixbuf_loader_close(loader.get(), error.out())) {
    return Error{"could not decode image: " + error.message()};
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (pixbuf == nullptr) return Error{"could not decode image: no image in the data"};
  return image_from_pixbuf(pixbuf);
}

namespace {

Result<std::vector<std::uint8_t>> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{base::os_error_text(errno)};
  std::vector<std::uint8_t> out;
  struct stat info {};
  // Linux lets a directory be opened for reading, so it is turned away here by its type.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return Error{base::os_error_text(EISDIR)};
  }
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may overwrite errno.
      const int saved = errno;
      ::close(fd);
      return Error{base::os_error_text(saved)};
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return out;
}

}  // namespace

Result<ImageData> load_image_file(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes.ok()) return Error{bytes.error()};
  return decode_image(bytes.value());
}

GdkPixbuf* pixbuf_from_image(const ImageData& image) {
  // Sides stop at 16384, so the row stride is at most 65536 and fits the int that gdk-pixbuf
  // takes.
  if (image.width == 0 || image.height == 0 || image.width > 1U << 14 || image.height > 1U << 14 ||
      image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return nullptr;
  }
  // gdk-pixbuf does not copy the buffer it is given, so the pixbuf gets one of its own, which the
  // callback below frees together with it.
  auto* copy = static_cast<guchar*>(g_memdup2(image.rgba.data(), image.rgba.size()));
  return gdk_pixbuf_new_from_data(
      copy, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width * 4),
      [](guchar* pixels, gpointer) { g_free(pixels); }, nullptr);
}

}  // namespace ostel::fw::plugins
