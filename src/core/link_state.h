// The link record: how the camera is attached and the state of that
// attachment. The configuration load fills the user's choices (type, ports,
// baud, COM addresses and interrupt lines) and the save writes them back.
#pragma once
#include <array>
#include <cstdint>

namespace tarvek {

enum class LinkType : int16_t {
  None = 0,      // "None"
  Parallel = 1,  // "Parallel"
  Serial = 2,    // "Serial"
};

inline constexpr int kComPorts = 4;
inline constexpr int kPacketBytes = 1024;

struct LinkState {
  int16_t open = 0;                   // 1 while the port is set up
  LinkType type = LinkType::None;     // chosen by the user
  int16_t com_port = 0;               // 0..3: COM1..COM4
  int16_t lpt_port = 0;               // 0..2: LPT1..LPT3
  int16_t baud_choice = 0;            // 0 Auto, 1..6 a fixed rate
  int16_t baud_index = 5;             // rate the port runs at now (5: 9600 baud)
  int16_t link_ok = 0;                // 1 while the camera answers
  int16_t driver_value = 0;
  std::array<int16_t, kComPorts> com_base = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  std::array<int16_t, kComPorts> com_irq = {4, 3, 4, 3};
  std::array<uint8_t, kPacketBytes> rx_packet{};  // last reply packet received
  std::array<uint8_t, kPacketBytes> tx_packet{};  // packet being sent
};

// The one link record of the program.
LinkState& link_state();

// The interface the user chose: 0 none, 1 parallel, 2 serial.
int configured_link_type();

}  // namespace tarvek
