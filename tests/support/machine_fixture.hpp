// The one machine fixture of the in-process tests: start() creates a machine
// with the chosen (or a hand-made) adapter, attaches the fake host, installs
// it as the program's machine and zeroes the program's records, as at program
// start; the end of the test detaches and removes it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/state.hpp"
#include "support/fake_host.hpp"
#include "pc/machine.hpp"

namespace test_support {

class MachineTest : public ::testing::Test {
 protected:
  std::unique_ptr<pc::Machine> machine;
  FakeHost host;

  // A fresh machine and a fresh host script; `faults` are enabled on it.
  void start(const pc::AdapterProfile& profile, const std::vector<std::string>& faults = {}) {
    stop();
    machine = std::make_unique<pc::Machine>(profile);
    for (const std::string& f : faults) ASSERT_TRUE(machine->faults().enable(f)) << f;
    host.reset();
    attach(host);
    pc::install_machine(machine.get());
    reset_program_state();
  }
  void start(const std::string& profile, const std::vector<std::string>& faults = {}) {
    start(pc::adapter_profile(profile), faults);
  }
  // Shows the machine through another host (one derived from FakeHost).
  void attach(pc::Host& other) { machine->attach_host(&other); }

  void stop() {
    if (machine) machine->attach_host(nullptr);
    pc::install_machine(nullptr);
    machine.reset();
  }
  void TearDown() override { stop(); }

  // Runs f, which must end the program; its exit status (-1 if it returned).
  template <typename F>
  int exit_status_of(F f) {
    try {
      f();
    } catch (const pc::ProgramExit& e) {
      return e.status;
    }
    return -1;
  }
};

}  // namespace test_support
