// The host interface: what the machine needs from whoever shows it to a
// person (an SDL window, a terminal) or drives it (the headless host).
//
// The machine calls these from the program's thread, only at its pumping
// points: while the program polls the keyboard, waits for a key, waits for
// time, or reads the VGA status port. Drawing a pixel never calls the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/clock.hpp"

namespace pc {

class Machine;

class Host {
 public:
  virtual ~Host() = default;

  // How the host keeps time: virtual (advanced only by the program's waits,
  // for scripted runs) or real (a person watches). Machine::attach_host puts
  // the machine's clock on it, then calls on_attach.
  virtual Clock::Kind clock_kind() const { return Clock::Kind::Virtual; }
  virtual void on_attach(Machine&) {}

  // The program tested for a key (key_waiting) or read port 3DAh. Deliver any
  // keys that are due into machine.keyboard(); present the screen if a frame
  // is due. Must not block. `from_key_poll` is true for key_waiting.
  virtual void poll(Machine& machine, bool from_key_poll) = 0;

  // The program waits for a key and the queue is empty: block until a key is
  // in machine.keyboard(), or end the run by throwing ProgramExit.
  virtual void wait_for_key(Machine& machine) = 0;

  // The program waits `ms` milliseconds. A virtual-time host advances the
  // machine's clock; a real-time host sleeps, presenting and pumping events.
  virtual void wait(Machine& machine, uint32_t ms) = 0;

  // Events, each at machine.clock() time.
  virtual void on_key_read(Machine&, uint8_t /*code*/) {}
  virtual void before_key_read(Machine&) {}  // the program is about to read a key
  virtual void on_mode_set(Machine&, uint16_t /*mode*/) {}
  virtual void on_speaker(Machine&, uint32_t /*frequency_hz*/) {}
  virtual void on_stdout(Machine&, const char* /*data*/, std::size_t /*size*/) {}
  virtual void on_file_saved(Machine&, const char* /*name*/) {}  // a snapshot was published
  virtual void on_exit(Machine&, int /*status*/) {}
};

}  // namespace pc
