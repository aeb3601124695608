// The wall clock in the form that records and the sign-out marker store.
#pragma once

#include <cstdint>
#include <ctime>

namespace ostel::signin {

// Milliseconds since the Unix epoch; 0 for a time before the epoch.
int64_t millis_since_epoch(const timespec& wall);

// The wall clock as milliseconds since the Unix epoch, 0 before the epoch.
int64_t now_millis();

}  // namespace ostel::signin
