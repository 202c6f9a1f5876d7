/*
 * Routes port I/O to one card held in a process-wide slot. The front end installs a factory that
 * makes the backend, and da_open claims the card at a base address. The OUT and IN calls then turn
 * a port into an offset among the eight decoded addresses, or go nowhere when no card is open or
 * the port lies outside it.
 */
#include "pc/da_card.h"

namespace pc {

namespace {

// The card decodes eight consecutive addresses.
constexpr int kDecodedPorts = 8;
constexpr uint8_t kFloatingBus = 0xFF;

struct DaSlot {
  DaBackendFactory factory = nullptr;
  std::unique_ptr<DaBackend> card;
  uint16_t base = 0;
};

DaSlot& slot() {
  static DaSlot s;
  return s;
}

int offset_of(uint16_t port) {
  const DaSlot& s = slot();
  if (!s.card || port < s.base || port >= s.base + kDecodedPorts) return -1;
  return port - s.base;
}

}  // namespace

void set_da_backend_factory(DaBackendFactory f) {
  release_da_card();
  slot().factory = f;
}

bool da_open(uint16_t base, std::string& error) {
  DaSlot& s = slot();
  // Reopening at the same base keeps the existing card. Any other base drops it first, so a failed
  // open leaves the slot empty and later accesses read 0xFF.
  if (s.card && s.base == base) return true;
  s.card.reset();
  std::unique_ptr<DaBackend> card = s.factory ? s.factory() : nullptr;
  if (!card) {
    error = "no card answers at this address";
    return false;
  }
  if (!card->open(base, error)) return false;
  s.card = std::move(card);
  s.base = base;
  return true;
}

void da_out16(uint16_t port, uint16_t value) {
  const int at = offset_of(port);
  if (at >= 0) slot().card->write_word(at, value);
}

uint8_t da_in8(uint16_t port) {
  const int at = offset_of(port);
  return at >= 0 ? slot().card->read_byte(at) : kFloatingBus;
}

void release_da_card() {
  slot().card.reset();
  slot().base = 0;
}

}  // namespace pc
