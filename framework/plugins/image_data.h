// Images as pages hand them in: straight-alpha RGBA pixels, row by row from the top.
// Decoding goes through gdk-pixbuf (PNG, JPEG, ICO and whatever loaders it has).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/result.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace ostel::fw::plugins {

struct ImageData {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Checks that rgba holds exactly width * height pixels of four bytes.
Result<ImageData> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                  std::uint32_t height);
// Decodes an encoded image (PNG, JPEG, ICO, ...).
Result<ImageData> decode_image(std::span<const std::uint8_t> bytes);
// Reads a file and decodes it; a file that cannot be read gives the system's error text.
Result<ImageData> load_image_file(const std::string& path);
// The pixels of a pixbuf as straight RGBA without row padding; an opaque one gains alpha 255.
Result<ImageData> image_from_pixbuf(GdkPixbuf* pixbuf);
// A new pixbuf over a copy of the pixels (for icons in menus and windows).
GdkPixbuf* pixbuf_from_image(const ImageData& image);

}  // namespace ostel::fw::plugins
