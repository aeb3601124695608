// Speech through the desktop's speech tool, `spd-say`: probe, speak and stop. The shell has
// no speech engine of its own; it runs the tool as a child process.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace ostel::shell {

// Runs `which spd-say` and waits for it: "spd-say" when the tool is on the search path.
std::optional<std::string> find_speech_tool();

// The first call probes and caches the answer for the rest of the process. Main thread only.
bool tts_available();

// Probes on every call ("no tts backend" when the tool is missing), cancels what is being
// said and waits for that, then starts the speaker without waiting for it. A text that is
// empty or only white space after the 400-character cut runs nothing.
base::Result<void> tts_speak(const std::string& text, const std::optional<std::string>& lang,
                             float rate);

// Cancels what is being said, when the tool is there.
void tts_stop();

// The tool's rate (-100..100, 0 normal) for a page rate (1.0 normal), in 32-bit floats.
int speech_rate_number(float rate);

}  // namespace ostel::shell
