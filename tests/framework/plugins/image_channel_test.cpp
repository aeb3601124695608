#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/framework/plugins/page_harness.h"

namespace ostel::test {
namespace {

const std::string kFixtures = OSTEL_PLUGIN_FIXTURES;

PageAnswer image(const std::string& command, const Json& args) {
  return invoke("plugin:image|" + command, args);
}

std::vector<std::uint8_t> fixture(const std::string& name) {
  std::ifstream in(kFixtures + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const Json kRgba2x2 = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};

TEST(ImagePlugin, NewFromBytesFromPathRgbaAndSize) {
  auto made = image("new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(made.ok) << made.error;
  ASSERT_TRUE(made.value.is_number_unsigned()) << made.value;
  EXPECT_EQ(image("size", {{"rid", made.value}}).value, (Json{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(image("rgba", {{"rid", made.value}}).value, (Json{1, 2, 3, 4, 5, 6, 7, 8}));

  auto decoded = image("from_bytes", {{"bytes", fixture("rgba-2x2.png")}});
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_NE(decoded.value, made.value);
  EXPECT_EQ(image("rgba", {{"rid", decoded.value}}).value, kRgba2x2);

  auto loaded = image("from_path", {{"path", kFixtures + "/bmp-2x2.ico"}});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(image("size", {{"rid", loaded.value}}).value, (Json{{"width", 2}, {"height", 2}}));
}

TEST(ImagePlugin, FailuresAnswerTheirText) {
  EXPECT_EQ(image("from_path", {{"path", kFixtures + "/missing.png"}}).error,
            "No such file or directory (os error 2)");
  auto broken = image("from_path", {{"path", kFixtures + "/not-an-image.png"}});
  ASSERT_FALSE(broken.ok);
  EXPECT_TRUE(broken.error.starts_with("could not decode image: ")) << broken.error;
  EXPECT_EQ(image("new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}).error,
            "rgba has 3 bytes, but a 1x1 image needs 4");
  EXPECT_EQ(image("new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}}).error,
            "invalid args `height` for command `new`: command new missing required key height");
  EXPECT_EQ(image("size", {{"rid", 9999}}).error, "resource id 9999 is invalid");
  EXPECT_EQ(invoke_bytes("plugin:image|from_bytes", fixture("rgba-2x2.png")).error,
            "invalid args `bytes` for command `from_bytes`: command from_bytes expected a value "
            "for key bytes but the IPC call used a bytes payload");
}

TEST(ResourcesPlugin, CloseDropsTheResourceOnce) {
  auto made = image("new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  ASSERT_TRUE(made.ok) << made.error;
  auto closed = invoke("plugin:resources|close", {{"rid", made.value}});
  ASSERT_TRUE(closed.ok) << closed.error;
  EXPECT_EQ(closed.value, nullptr);
  const std::string gone = "resource id " + made.value.dump() + " is invalid";
  EXPECT_EQ(image("size", {{"rid", made.value}}).error, gone);
  EXPECT_EQ(invoke("plugin:resources|close", {{"rid", made.value}}).error, gone);
  EXPECT_EQ(invoke("plugin:resources|close", Json::object()).error,
            "invalid args `rid` for command `close`: command close missing required key rid");
}

TEST(ResourcesPlugin, EachWebviewHasItsOwnTable) {
  auto made = image("new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  ASSERT_TRUE(made.ok) << made.error;
  open_window("ostel-battle-9", "other");
  auto there = invoke("plugin:image|size", {{"rid", made.value}}, "ostel-battle-9");
  EXPECT_FALSE(there.ok);
  EXPECT_EQ(there.error, "resource id " + made.value.dump() + " is invalid");
}

}  // namespace
}  // namespace ostel::test
