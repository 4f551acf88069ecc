// torbanix in a web page: builds the emulated PC from the options the page
// passes (its address's ?adapter=PROFILE), shows it through the browser host
// and runs the program on it, the very program of the other hosts. The
// program's files go to the current folder, which the page keeps in the
// browser's storage.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/main_sequence.hpp"
#include "fractal/renderer.hpp"
#include "host/common/options.hpp"
#include "host/web/web_host.hpp"
#include "pc/adapter.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"
#include "sys/exit_status.hpp"
#include "web_rows/web_rows.hpp"

namespace {

int run(const std::vector<std::string>& args) {
  // The profile comes from the page's address, so the page explains a wrong
  // one in its own terms.
  for (const std::string& arg : args) {
    const std::string prefix = "--adapter=";
    if (arg.rfind(prefix, 0) != 0) continue;
    const std::string name = arg.substr(prefix.size());
    if (name != "list" && pc::find_adapter_profile(name) == nullptr) {
      std::string known;
      for (const pc::AdapterProfile& profile : pc::adapter_profiles())
        known += (known.empty() ? "" : " ") + profile.name;
      host::tell_page_bad_adapter(name, known);
      return exit_status::kUsage;
    }
  }
  const host::ParseResult parsed = host::parse_host_options(args);
  if (!parsed.ok) {
    std::fputs(message_line("torbanix", parsed.error).c_str(), stderr);
    return exit_status::kUsage;
  }
  const host::HostOptions& options = parsed.options;
  // Only the machine's own options mean something in a page.
  if (options.host != host::HostKind::Auto || options.list_adapters || options.help ||
      options.version) {
    std::fputs(message_line("torbanix", "the page takes only --adapter and --fault").c_str(),
               stderr);
    return exit_status::kUsage;
  }

  pc::Machine machine(pc::adapter_profile(options.adapter));
  for (const std::string& fault : options.faults) machine.faults().enable(fault);
  // The rows are computed by the page's workers where it has them
  // (web_rows/web_rows.cpp).
  const std::unique_ptr<RowSource> rows = make_page_rows();
  set_program_rows(rows.get());
  std::unique_ptr<pc::Host> shown = host::make_web_host();
  return run_program_on(machine, *shown);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = exit_status::kFailure;
  try {
    status = run(args);
  } catch (const std::exception& e) {
    std::fputs(message_line("torbanix", e.what()).c_str(), stderr);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  host::tell_page_exit(status);
  return status;
}
