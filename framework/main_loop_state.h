// Framework-internal: the application tells the main-thread queue when its loop starts
// and ends, so posts after the end are refused and waiters woken.
#pragma once

namespace ostel::fw::detail {

// Called on the thread that will run the loop, before anything is posted for it.
void bind_main_thread();
void main_loop_started();
// Refuses further posts and drops the queued ones (their waiters see an empty result).
void main_loop_ended();

}  // namespace ostel::fw::detail
