// The serial camera link: the receive ring filled by the UART's interrupt,
// the polled transmitter, request packets and the four reply receivers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "link/camera_command.h"

namespace tarvek {

inline constexpr int kRingSize = 1024;
inline constexpr int kBaudChoices = 7;
// Ticks (18.2 a second) a reply may pause before it has timed out.
inline constexpr uint32_t kReplyTicks = 2;
inline constexpr uint32_t kActivityReplyTicks = 4;
// Retransmissions start at least this many ticks after the previous one.
inline constexpr uint32_t kRetrySpacingTicks = 2;

// rx_errors bits.
inline constexpr uint8_t kRingOverflow = 0x01;
inline constexpr uint8_t kUartOverrun = 0x02;
inline constexpr uint8_t kParityBit = 0x04;
inline constexpr uint8_t kFramingBit = 0x08;

struct BaudRate {
  std::string_view choice_text;
  int32_t rate;
  uint8_t divisor;
};
// Indexed by baud_index / baud_choice: 0 Auto (runs at 9600), 1 115200 .. 6 1200.
const BaudRate& baud_rate(int index);

// The receiver state shared with the interrupt handler.
void uart_install(int com_index, int irq);
void uart_remove();
bool rx_available();
uint8_t rx_get();
void tx_put(uint8_t byte);
void rx_reset();
uint8_t take_errors();
void set_baud(int com_index);

// Packets. build_packet writes link_state().tx_packet and returns its length.
size_t build_packet(CameraCommand command, std::span<const uint16_t> params, DataBlock block);
void transmit(size_t length, bool is_retry);
CameraError serial_transact(CameraCommand command, size_t length, std::span<uint8_t> results);
CameraError receive_reply(CameraCommand command, std::span<uint8_t> results);
CameraError line_error_check();

// Line compression. decode_line writes at most dest.size() pixels and returns
// the number of pixels the data holds; encode_line returns the bytes written
// (at most 2 per pixel).
size_t decode_line(std::span<uint16_t> dest, const uint8_t* src, size_t bytes);
size_t encode_line(uint8_t* dest, const uint16_t* src, size_t pixels);

// The Loopback COM Test command.
std::string loopback_test();

// How long a data reply may be for a command whose reply is a data packet
// (-1 any length up to the Get CPU Info limit).
inline constexpr int kCpuInfoMax = 376;

}  // namespace tarvek
