/*
 * Runs payloads through the command table and pins what read_args makes of them: the values read,
 * or the exact text of the first failure. visit_command finds the row for a case's command,
 * read_args reads the payload against that row's arguments, and summary turns the values into one
 * string to compare. A second test pins the table's names, their order and their run modes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "src/main/command_table.h"

namespace {

using ostel::fw::InvokePayload;
using ostel::fw::Json;
using ostel::fw::RawBytes;
using ostel::shell::Args;
using ostel::shell::read_args;
using ostel::shell::visit_command;

// These overloads must stand before the optional template, which for plain types such as double
// finds only the shown functions declared above it. The suffixes tell the types apart: 1.5 prints
// as 1.500000f for a float and 1.500000 for a double, and 10 as 10u for an unsigned integer.
std::string shown(const std::string& value) { return value; }
std::string shown(double value) { return std::to_string(value); }
std::string shown(float value) { return std::to_string(value) + "f"; }
std::string shown(std::uint64_t value) { return std::to_string(value) + "u"; }
template <class T>
std::string shown(const std::optional<T>& value) {
  // The dash keeps an argument that was not given apart from an empty string, which prints nothing
  // after the equals sign, as in title=.
  return value ? shown(*value) : "-";
}

// What a command read, written compactly: "key=value" for every argument read, in the
// table's order; "key=-" for one not given.
template <class... A, class... V>
std::string summary(const Args<A...>& args, const std::tuple<V...>& values) {
  // Stays empty for a command without arguments, which is the text expected of tts_stop.
  std::string out;
  // The nested apply calls unpack the argument descriptions and the values side by side, so the
  // fold pairs the first key with the first value, the second with the second and so on. Both
  // packs must have the same length, or this does not compile.
  std::apply(
      [&](const auto&... arg) {
        std::apply(
            [&](const auto&... value) {
              // Appends: GCC 12 takes `"" + std::string(...)` for an overlapping copy
              // (-Werror=restrict) at -O3.
              ((out.append(out.empty() ? "" : " ")
                    .append(arg.key)
                    .append("=")
                    .append(shown(value))),
               ...);
            },
            values);
      },
      args.list);
  return out;
}

struct Case {
  const char* command;
  // Holds parsed JSON or raw bytes. A bytes payload fails only for a command that has an argument
  // to read.
  InvokePayload payload;
  std::string expected;  // the failure text, or the summary of what was read
};

// Parsing keeps integers and floating-point numbers apart, which the total cases rely on: 10.0 and
// 1e3 are refused although their values are whole.
InvokePayload json(const char* text) { return Json::parse(text); }
// The failure text names just the kind of payload, so the byte values do not matter.
InvokePayload bytes() { return RawBytes{1, 2, 3}; }

TEST(CommandArgs, ReadsInTableOrderAndStopsAtTheFirstFailure) {
  // Some cases hold two faults to show the order: with lang 5 and rate "fast" only lang is
  // reported, and a total of -1 goes unreported while filename is missing. Unknown keys such as
  // extra are ignored, and an array or null as the whole payload reads as one without keys. A null
  // value is a type error for the required text but means not given for the optional lang and
  // rate.
  const Case cases[] = {
      // tts_speak: text required, lang optional, rate optional (f32).
      {"tts_speak", json("{}"),
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {"tts_speak", json(R"({"lang":"fa"})"),
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {"tts_speak", json(R"({"text":null})"),
       "invalid args `text` for command `tts_speak`: invalid type: null, expected a string"},
      {"tts_speak", json(R"({"text":"hi","lang":5,"rate":"fast"})"),
       "invalid args `lang` for command `tts_speak`: invalid type: integer `5`, expected a string"},
      {"tts_speak", json(R"({"text":"hi","rate":"fast"})"),
       "invalid args `rate` for command `tts_speak`: invalid type: string \"fast\", expected f32"},
      {"tts_speak", json(R"({"text":"hi","rate":"a\"b\\\n"})"),
       "invalid args `rate` for command `tts_speak`: invalid type: string \"a\\\"b\\\\\\n\", "
       "expected f32"},
      {"tts_speak", json(R"({"text":"hi","lang":null,"rate":null})"), "text=hi lang=- rate=-"},
      {"tts_speak", json(R"({"text":"hi","lang":"fa-IR","rate":1.5,"extra":[]})"),
       "text=hi lang=fa-IR rate=1.500000f"},
      {"tts_speak", json(R"({"text":"","rate":2})"), "text= lang=- rate=2.000000f"},
      {"tts_speak", json("[\"hi\"]"),
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {"tts_speak", json("null"),
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {"tts_speak", bytes(),
       "invalid args `text` for command `tts_speak`: command tts_speak expected a value for key "
       "text but the IPC call used a bytes payload"},
      // Commands without page arguments ignore the payload.
      {"tts_stop", bytes(), ""},
      {"ostel_gate_open", bytes(), ""},
      {"ostel_signin_forget", json("\"anything\""), ""},
      // total: a JSON integer of at least 0.
      {"ostel_update_begin", json(R"({"filename":"setup.deb","total":-1})"),
       "invalid args `total` for command `ostel_update_begin`: invalid type: integer `-1`, "
       "expected u64"},
      {"ostel_update_begin", json(R"({"filename":"setup.deb","total":1.5})"),
       "invalid args `total` for command `ostel_update_begin`: invalid type: floating point "
       "`1.5`, expected u64"},
      {"ostel_update_begin", json(R"({"filename":"setup.deb","total":10.0})"),
       "invalid args `total` for command `ostel_update_begin`: invalid type: floating point "
       "`10.0`, expected u64"},
      {"ostel_update_begin", json(R"({"filename":"setup.deb","total":1e3})"),
       "invalid args `total` for command `ostel_update_begin`: invalid type: floating point "
       "`1000.0`, expected u64"},
      {"ostel_update_begin", json(R"({"filename":"setup.deb","total":"5"})"),
       "invalid args `total` for command `ostel_update_begin`: invalid type: string \"5\", "
       "expected u64"},
      {"ostel_update_begin", json(R"({"filename":"setup.deb","total":5000000000})"),
       "filename=setup.deb total=5000000000u"},
      {"ostel_update_begin", json(R"({"filename":"setup.deb","total":0})"),
       "filename=setup.deb total=0u"},
      {"ostel_update_begin", json(R"({"filename":"setup.deb"})"), "filename=setup.deb total=-"},
      {"ostel_update_begin", json(R"({"total":-1})"),
       "invalid args `filename` for command `ostel_update_begin`: command ostel_update_begin "
       "missing required key filename"},
      {"ostel_update_chunk", bytes(),
       "invalid args `data` for command `ostel_update_chunk`: command ostel_update_chunk "
       "expected a value for key data but the IPC call used a bytes payload"},
      // Window commands: every argument is read, whatever the op.
      {"ostel_window_ctl", json(R"({"width":1})"),
       "invalid args `op` for command `ostel_window_ctl`: command ostel_window_ctl missing "
       "required key op"},
      {"ostel_window_ctl", json(R"({"op":"close","width":true})"),
       "invalid args `width` for command `ostel_window_ctl`: invalid type: boolean `true`, "
       "expected f64"},
      {"ostel_window_ctl", json(R"({"op":"close","height":{}})"),
       "invalid args `height` for command `ostel_window_ctl`: invalid type: map, expected f64"},
      {"ostel_window_ctl", json(R"({"op":"size","width":1000.5,"height":-3})"),
       "op=size width=1000.500000 height=-3.000000"},
      {"ostel_open_window", json(R"({"url":"https://app.ostel.io/x","label":[]})"),
       "invalid args `label` for command `ostel_open_window`: invalid type: sequence, expected a "
       "string"},
      {"ostel_open_window", json(R"({"url":"https://app.ostel.io/x","title":""})"),
       "url=https://app.ostel.io/x width=- height=- label=- title="},
      {"ostel_open_app_window", json(R"({"url":false})"),
       "invalid args `url` for command `ostel_open_app_window`: invalid type: boolean `false`, "
       "expected a string"},
      // Sign-in commands.
      {"ostel_signin_mint", json(R"({"access":7})"),
       "invalid args `access` for command `ostel_signin_mint`: invalid type: integer `7`, "
       "expected a string"},
      {"ostel_signin_share", json("{}"),
       "invalid args `ticket` for command `ostel_signin_share`: command ostel_signin_share "
       "missing required key ticket"},
      {"ostel_signin_share", json(R"({"ticket":"t-1"})"), "ticket=t-1"},
  };
  for (const Case& c : cases) {
    std::string got;
    // Rows differ in type with their arguments, so the generic lambda is compiled for each row
    // type and hands its outcome out through got.
    const bool found = visit_command(c.command, [&](const auto& row) {
      InvokePayload payload = c.payload;  // reading takes its texts out
      const auto read = read_args(row.name, row.args, payload);
      // Success and failure land in the same string, so an unexpected error shows its text in the
      // mismatch.
      got = read ? summary(row.args, read.value()) : read.error();
    });
    // Checked first because an unknown name leaves got empty, which would pass for a command that
    // reads no arguments.
    ASSERT_TRUE(found) << c.command;
    EXPECT_EQ(got, c.expected) << c.command;
  }
}

// Names match byte for byte; the three zuvi_ commands have permissions but no place here.
TEST(CommandArgs, TableHoldsTheSeventeenCommandsAndNothingElse) {
  std::string listing;
  ostel::shell::for_each_command([&](const auto& row) {
    // A blank follows the last entry too, hence the one that ends the expected text. Adding,
    // moving or renaming a row, or changing its mode, alters this string.
    listing += std::string(row.name) +
               (row.mode == ostel::shell::RunMode::task ? "(task)" : "(inline)") + " ";
  });
  EXPECT_EQ(listing,
            "tts_available(inline) tts_speak(inline) tts_stop(inline) ostel_gate_open(inline) "
            "ostel_gate_show(inline) ostel_app_ready(inline) ostel_window_ctl(task) "
            "ostel_open_window(task) ostel_open_app_window(inline) ostel_update_begin(inline) "
            "ostel_update_chunk(inline) ostel_update_install(inline) ostel_signin_state(inline) "
            "ostel_signin_mint(task) ostel_signin_share(task) ostel_signin_forget(task) "
            "ostel_signin_forget_here(task) ");
  // Differences in letter case, a trailing blank or a missing last letter must not match, and
  // neither must the empty name.
  for (const char* other : {"TTS_SPEAK", "tts_speak ", "tts_spea", "zuvi_devtools",
                            "zuvi_private_window", "zuvi_set_options", "plugin:window|title", ""}) {
    EXPECT_FALSE(visit_command(other, [](const auto&) {})) << other;
  }
}

}  // namespace
