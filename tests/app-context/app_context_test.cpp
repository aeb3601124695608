/*
 * Checks the application context the shell starts from: its configuration and package data, the
 * decoded window icon, the embedded asset table and the version parser. The first two tests build
 * a whole context from a fresh asset table, while the others call the table or the parser
 * directly. The exact sizes and counts are fixed on purpose, so a changed icon or placeholder page
 * shows up here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app-context/shell_context.h"

namespace ostel::app_context {
namespace {

TEST(AppContext, ConfigurationAndPackage) {
  auto context = build_app_context(make_asset_table());
  EXPECT_EQ(context.config.product_name, "Ostel-pelquin");
  EXPECT_EQ(context.config.version, "1.1.0");
  EXPECT_EQ(context.config.identifier, "io.ostel.desktop.pelquin");
  EXPECT_FALSE(context.config.gtk_application_id);
  EXPECT_FALSE(context.config.freeze_prototype);
  EXPECT_EQ(context.config.bundle_icons.size(), 5u);
  EXPECT_EQ(context.package.name, "Ostel-pelquin");
  EXPECT_EQ(context.package.version.major, 1u);
  EXPECT_EQ(context.package.version.minor, 1u);
  EXPECT_EQ(context.package.version.patch, 0u);
  EXPECT_EQ(context.package.description.size(), 36u);
  ASSERT_TRUE(context.global_api_scripts);
  EXPECT_EQ(context.global_api_scripts->size(), 1u);
}

TEST(AppContext, WindowIconHasATransparentBackground) {
  auto context = build_app_context(make_asset_table());
  ASSERT_TRUE(context.window_icon);
  const auto& icon = *context.window_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 x 32 pixels of four bytes each. Pixel n starts at byte n * 4 and its alpha is the byte at
  // offset 3; rows follow one another, so pixel 31 ends the first row and 992 (32 * 31) starts the
  // last.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // The corners lie outside the drawing: fully transparent.
  for (std::size_t pixel : {0u, 31u, 32u * 31u, 32u * 32u - 1u}) {
    for (std::size_t channel = 0; channel < 4; ++channel) {
      EXPECT_EQ(icon.rgba[pixel * 4 + channel], 0) << "pixel " << pixel;
    }
  }
  // ...and the middle is opaque.
  EXPECT_EQ(icon.rgba[(16u * 32u + 16u) * 4 + 3], 255);
}

TEST(AssetTable, OnlyThePlaceholderPageDecodedEachTime) {
  auto table = make_asset_table();
  EXPECT_EQ(table->iter().size(), 1u);
  auto first = table->get("/index.html");
  auto second = table->get("/index.html");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 472u);
  EXPECT_EQ(*first, *second);
  // Both results are alive here, so different addresses prove that each call returned its own
  // buffer and not a shared one.
  EXPECT_NE(first->data(), second->data());
  std::string text(first->begin(), first->end());
  EXPECT_TRUE(text.starts_with("<!doctype html>\n<!--\n"));
  EXPECT_TRUE(text.ends_with("-->\n<html><body></body></html>\n"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
  EXPECT_FALSE(table->get("/other.html"));
  // The leading slash is part of the key; the table does not add it.
  EXPECT_FALSE(table->get("index.html"));
}

TEST(SemanticVersion, Parses) {
  auto v = parse_semantic_version("1.2.3-rc.1+build.5");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 2u);
  EXPECT_EQ(v->patch, 3u);
  EXPECT_EQ(v->pre, "rc.1");
  EXPECT_EQ(v->build, "build.5");
  // In order: too few parts, too many, a leading zero, a part that is no number, empty text, a
  // hyphen with no pre-release after it, and an empty middle part.
  for (const char* bad : {"1.2", "1.2.3.4", "01.2.3", "1.2.x", "", "1.2.3-", "1..3"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace ostel::app_context
