#include "framework/plugins/args.h"

#include <gtest/gtest.h>

namespace ostel::fw::plugins {
namespace {

TEST(PluginArgs, DescribesEveryJsonKindAsTypeErrorsShowIt) {
  const std::vector<std::pair<Json, std::string>> cases{
      {nullptr, "null"},     {true, "boolean `true`"},       {5, "integer `5`"},
      {-3, "integer `-3`"},  {1.5, "floating point `1.5`"},  {2.0, "floating point `2.0`"},
      {"x", "string \"x\""}, {Json::array({1}), "sequence"}, {Json::object({{"a", 1}}), "map"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(describe_json(value), text) << value.dump();
}

TEST(PluginArgs, ReadsPresentMembersByType) {
  InvokePayload payload =
      Json{{"path", "/a"},       {"n", 7}, {"on", false}, {"x", 1.25}, {"bytes", {0, 255}},
           {"names", {"a", "b"}}};
  Args args("join", payload);
  EXPECT_EQ(args.required<std::string>("path").value(), "/a");
  EXPECT_EQ(args.required<std::uint32_t>("n").value(), 7U);
  EXPECT_EQ(args.required<std::int64_t>("n").value(), 7);
  EXPECT_FALSE(args.required<bool>("on").value());
  EXPECT_DOUBLE_EQ(args.required<double>("x").value(), 1.25);
  EXPECT_DOUBLE_EQ(args.required<double>("n").value(), 7.0);
  EXPECT_EQ(args.required<std::vector<std::uint8_t>>("bytes").value(),
            (std::vector<std::uint8_t>{0, 255}));
  EXPECT_EQ(args.required<std::vector<std::string>>("names").value(),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(args.optional<std::string>("absent").value().has_value());
}

TEST(PluginArgs, FailuresNameTheKeyAndTheCommand) {
  InvokePayload payload =
      Json{{"path", 5},   {"gone", nullptr},  {"neg", -1},      {"big", 300},
           {"half", 1.5}, {"list", {"a", 2}}, {"flag", "true"}, {"map", Json::object()}};
  Args args("basename", payload);
  auto text = [](auto result) { return result.ok() ? std::string("<ok>") : result.error(); };
  EXPECT_EQ(text(args.required<std::string>("path")),
            "invalid args `path` for command `basename`: invalid type: integer `5`, expected a "
            "string");
  EXPECT_EQ(text(args.required<std::string>("missing")),
            "invalid args `missing` for command `basename`: command basename missing required "
            "key missing");
  EXPECT_EQ(text(args.required<std::string>("gone")),
            "invalid args `gone` for command `basename`: command basename missing required key "
            "gone");
  EXPECT_EQ(text(args.required<std::uint32_t>("neg")),
            "invalid args `neg` for command `basename`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(text(args.required<std::vector<std::uint8_t>>("big")),
            "invalid args `big` for command `basename`: invalid type: integer `300`, expected a "
            "sequence");
  EXPECT_EQ(text(args.required<std::uint8_t>("big")),
            "invalid args `big` for command `basename`: invalid value: integer `300`, expected u8");
  EXPECT_EQ(text(args.required<std::uint32_t>("half")),
            "invalid args `half` for command `basename`: invalid type: floating point `1.5`, "
            "expected u32");
  EXPECT_EQ(text(args.required<std::vector<std::string>>("list")),
            "invalid args `list` for command `basename`: invalid type: integer `2`, expected a "
            "string");
  EXPECT_EQ(text(args.optional<bool>("flag")),
            "invalid args `flag` for command `basename`: invalid type: string \"true\", expected "
            "a boolean");
  EXPECT_EQ(text(args.required<std::string>("map")),
            "invalid args `map` for command `basename`: invalid type: map, expected a string");
}

TEST(PluginArgs, BytesPayloadAndNonObjectPayload) {
  InvokePayload bytes = RawBytes{1, 2, 3};
  Args from_bytes("new", bytes);
  auto read = from_bytes.required<std::uint32_t>("width");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(),
            "invalid args `width` for command `new`: command new expected a value for key width "
            "but the IPC call used a bytes payload");
  EXPECT_FALSE(from_bytes.optional<std::uint32_t>("width").ok());

  InvokePayload null_payload = Json(nullptr);
  Args from_null("text", null_payload);
  EXPECT_EQ(from_null.required<std::uint32_t>("rid").error(),
            "invalid args `rid` for command `text`: command text missing required key rid");
  EXPECT_FALSE(from_null.optional<std::uint32_t>("rid").value().has_value());
}

}  // namespace
}  // namespace ostel::fw::plugins
