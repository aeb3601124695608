// An image a page holds by id (plugin:image), also the icon source of menu items.
#pragma once

#include "framework/plugins/image_data.h"
#include "framework/resource_table.h"

namespace ostel::fw::plugins {

class ImageResource final : public Resource {
 public:
  explicit ImageResource(ImageData data) : data_(std::move(data)) {}
  const ImageData& data() const { return data_; }

 private:
  const ImageData data_;  // never changed, so other threads may read it
};

}  // namespace ostel::fw::plugins
