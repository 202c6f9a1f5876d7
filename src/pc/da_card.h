// A digital-to-analogue card on the ISA bus, at the I/O address its jumpers
// set: the program writes 16-bit words to its output registers and reads a
// byte back to latch them. As with the printer port, the card's logic is
// kept apart from what it is wired to: a backend stands for the far end
// (the built-in simulator on this host; a test double). A PC without the
// card, or a host without a backend, reads as an empty slot.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace pc {

class DaBackend {
 public:
  virtual ~DaBackend() = default;
  // Claims the card at base; false with a reason when nothing answers there.
  virtual bool open(uint16_t base, std::string& error) = 0;
  virtual void write_word(int offset, uint16_t value) = 0;
  virtual uint8_t read_byte(int offset) = 0;
};

// How the card at an address is reached: the front end's factory; without
// one the slot is empty.
using DaBackendFactory = std::unique_ptr<DaBackend> (*)();
void set_da_backend_factory(DaBackendFactory f);

// Opens the card at base (again when the address changed); false with the
// reason when it cannot be used.
bool da_open(uint16_t base, std::string& error);
// OUT of a word and IN of a byte at an I/O port of the open card; an access
// outside it goes nowhere (and reads as a floating bus, 0xFF).
void da_out16(uint16_t port, uint16_t value);
uint8_t da_in8(uint16_t port);
// Lets the card go (end of the program, tests).
void release_da_card();

}  // namespace pc
