#include "src/signin/signin_commands.h"

#include <filesystem>
#include <functional>
#include <utility>

#include "framework/runtime.h"
#include "shared-signin/src/context.h"
#include "shared-signin/src/credential_store.h"
#include "shared-signin/src/signed_out_marker.h"
#include "shared-signin/src/signin_dir.h"
#include "src/common/addresses.h"
#include "src/signin/signin_switch.h"
#include "url/url.h"

namespace ostel::shell {
namespace {

namespace code = signin::answer_code;
using fw::Json;

base::Result<Json> answer(SigninJobResult outcome) {
  if (!outcome) return base::Error{outcome.error()};
  return Json(outcome.value());
}

// Runs a job on the blocking pool and waits; "worker" when it cannot be joined.
SigninJobResult await_job(std::function<SigninJobResult()> job) {
  auto joined = fw::Runtime::get().run_blocking<SigninJobResult>(std::move(job));
  if (!joined) return base::failure(std::string(code::kWorker));
  return std::move(joined).value();
}

using WriteJobFn = SigninJobResult (*)(const std::filesystem::path&, const std::string&,
                                       const signin::SigninClientSettings&);

// ostel_signin_mint and ostel_signin_share differ only in their text and their job.
base::Result<Json> run_write_command(const fw::WebviewWindow& window,
                                     std::string_view caller_address, std::string text,
                                     WriteJobFn job) {
  if (!is_own_main_page(window.label(), caller_address)) return base::Error{code::kNo};
  if (!shared_signin_enabled()) return Json(false);
  auto dir = signin::signin_dir();
  // The job gets its own copies; nothing is shared with another command in flight.
  return answer(await_job([dir = std::move(dir), text = std::move(text), job] {
    return job(dir, text, signin::build_signin_client_settings());
  }));
}

}  // namespace

base::Result<Json> signin_state_command(const fw::WebviewWindow& window,
                                        std::string_view caller_address) {
  if (!is_own_main_page(window.label(), caller_address)) return base::Error{code::kNo};
  bool signed_in = false;
  if (shared_signin_enabled()) {
    // Read without the device lock; a store error reads as signed out, and its text stays
    // here. Only the slot of the working set is needed for the read.
    auto stored = signin::read_shared_record(signin::signin_credential_slot());
    signed_in = stored && stored.value().has_value();
  }
  return Json{{"signed_in", signed_in}};
}

base::Result<Json> signin_mint_command(const fw::WebviewWindow& window,
                                       std::string_view caller_address, std::string access) {
  return run_write_command(window, caller_address, std::move(access), signin_mint_job);
}

base::Result<Json> signin_share_command(const fw::WebviewWindow& window,
                                        std::string_view caller_address, std::string ticket) {
  return run_write_command(window, caller_address, std::move(ticket), signin_adopt_job);
}

SigninJobResult run_forget_worker() {
  if (!shared_signin_enabled()) return false;
  return await_job([dir = signin::signin_dir()] { return signin_forget_job(dir); });
}

base::Result<Json> signin_forget_command() { return answer(run_forget_worker()); }

base::Result<Json> signin_forget_here_command(const fw::WebviewWindow& window,
                                              std::string_view caller_address) {
  if (!is_own_main_page(window.label(), caller_address)) return base::Error{code::kNo};
  SigninJobResult outcome = run_forget_worker();
  if (!outcome) return base::Error{outcome.error()};

  // Unconditional: the sign-out watch of this process must not react to this sign-out.
  last_seen_signed_out_at().exchange(signin::read_signed_out_at(signin::signin_dir()));
  signin::signin_log("forget: this app clears its cookies now");
  // Whether either request reached the main thread does not change the answer.
  (void)window.clear_all_browsing_data();
  if (auto panel = url::parse(panel_address())) (void)window.navigate(panel->href());
  return Json(outcome.value());
}

}  // namespace ostel::shell
