// The camera command layer: every conversation with the camera goes through
// camera_command, which picks the transport of the configured link, retries,
// finds a lost serial camera again, keeps link_ok and names the errors.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/link_state.h"

namespace tarvek {

enum class CameraCommand : int16_t {
  None = 0,
  TakeImage = 1,
  EndExposure = 2,
  GetReadoutPeak = 3,
  ShutterControl = 4,
  GetActivityStatus = 5,
  ClrBuf = 6,
  GetLine = 7,
  CalCent = 8,
  ReduceImage = 9,
  AccumImage = 10,
  SubOffset = 11,
  GetMinMax = 12,
  ActivateRelay = 13,
  RegulateTemp = 14,
  SetHeadOffset = 15,
  OutputTemp = 16,
  TxToAux = 17,
  ReadBlankVideo = 18,
  SetAuxControl = 19,
  GetAuxStatus = 20,
  GetResultBuf = 21,
  CallRemote = 22,
  WriteBlock = 23,
  ReadBlock = 24,
  GetRomVersion = 25,
  SetComBaud = 26,
  Reset = 27,
  SubDark = 28,
  ReadThermistor = 29,
  CalWidth = 30,
  GetUncompressedLine = 31,
  GetTempStatus = 32,
  LoopbackAuxTest = 33,
  PutLine = 34,
  PutUncompressedLine = 35,
  ShrinkImage = 36,
  GetCpuInfo = 37,
  PulseOut = 38,
  FlushCcd = 39,
};
inline constexpr int kCommandCount = 40;  // codes 0..39; 40 is the end marker of the name table

// A camera error code: 0 success, -1 user abort, -2..-24 the named link and
// camera errors, -40..-46 program-level conditions, and a few positive codes.
using CameraError = int16_t;

namespace err {
inline constexpr CameraError kNoError = 0;
inline constexpr CameraError kUserAbort = -1;
inline constexpr CameraError kParityError = -2;
inline constexpr CameraError kFramingError = -3;
inline constexpr CameraError kTimeOut = -4;
inline constexpr CameraError kExposureTimeOut = -5;
inline constexpr CameraError kBadChecksum = -6;
inline constexpr CameraError kUnknownCommand = -7;
inline constexpr CameraError kOverRun = -8;
inline constexpr CameraError kCommandTimeout = -9;
inline constexpr CameraError kNakResponse = -10;
inline constexpr CameraError kCanResponse = -11;
inline constexpr CameraError kBadPacketLength = -12;
inline constexpr CameraError kUnknownResponse = -13;
inline constexpr CameraError kFifoEmpty = -14;
inline constexpr CameraError kFifoTimeout = -19;
inline constexpr CameraError kUnspecified = -20;
inline constexpr CameraError kShutterFailure = -21;
inline constexpr CameraError kFilterWheelFailure = -22;
inline constexpr CameraError kMountError = -23;
inline constexpr CameraError kGimbalError = -24;
// Program-level codes.
inline constexpr CameraError kSilent = 1;               // ended without a result
inline constexpr CameraError kUncontrollable = -40;     // camera cannot be run by this program
inline constexpr CameraError kNeedsCamera = -41;
inline constexpr CameraError kNoLinkType = -42;
inline constexpr CameraError kPoorLink = -43;           // too many retries in the line test
inline constexpr CameraError kFocusGrabDone = -44;      // silent
inline constexpr CameraError kSaveFailed = -45;
inline constexpr CameraError kFirmwareTooOld = -46;
inline constexpr CameraError kFileIo = 128;
}  // namespace err

// A data block that four commands carry after their parameter words
// (Tx To Aux, Write Block, Put Line, Put Uncompressed Line).
struct DataBlock {
  const uint8_t* data = nullptr;
  uint16_t count = 0;
};

// The parameter record is a sequence of 16-bit words (sent little-endian; a
// record shorter than the command's parameter size is padded with zeros).
// Results land in the caller's buffer and never beyond its end: data replies
// as their bytes, line replies as 16-bit pixels.
CameraError camera_command(CameraCommand command, std::span<const uint16_t> params = {},
                           std::span<uint8_t> results = {}, DataBlock block = {});
CameraError send_command(CameraCommand command, std::span<const uint16_t> params = {},
                         std::span<uint8_t> results = {}, DataBlock block = {});
CameraError reestablish_link();
void update_link_ok(CameraError code);
CameraError driver_status_to_error(int status);

// The bytes of any plain record, for a results buffer.
template <typename T>
std::span<uint8_t> result_bytes(T& object) {
  return {reinterpret_cast<uint8_t*>(&object), sizeof(T)};
}
// Little-endian 16-bit word i of a reply.
uint16_t reply_word(std::span<const uint8_t> reply, size_t i);

// Texts used in messages.
std::string_view command_name(int command);  // "---LAST COMMAND---" past the table
std::string_view error_name(int code);       // "" for codes without a name
// The text report_camera_error shows for a code ("" when nothing is shown).
std::string camera_error_text(int code);

// Command bookkeeping.
struct CommandCounters {
  CameraCommand last_command = CameraCommand::None;
  int16_t attempt = 0;       // retries made in the current call
  int32_t retry_total = 0;   // retries across calls
  uint16_t firmware_word = 0;  // the reply of the last Get ROM Version
};
CommandCounters& command_counters();

inline constexpr int kAttempts = 4;

// Transport of the parallel link (the parallel driver glue).
CameraError parallel_command(CameraCommand command, std::span<const uint16_t> params,
                             std::span<uint8_t> results, DataBlock block);
// The parallel driver's own command entry; returns a driver status.
// Parameters are 16-bit words (a 32-bit value as low word then high word);
// results are written as little-endian words, never past the buffer.
int driver_command(int command, std::span<const uint16_t> params, std::span<uint8_t> results);

// Sets up the port of the configured interface (previous_type: the one that
// was open before), and releases it.
void open_link(int previous_type);
void close_link();
// The camera no longer answers: no link and no identified camera.
void reset_link_state();
// What the link tells the camera module: the link went down (the camera is
// no longer known), the link's state changed (the status panel follows), and
// the link was found again (the camera is identified anew). Set once at
// start-up.
struct LinkListener {
  void (*link_down)() = nullptr;
  void (*status_changed)() = nullptr;
  CameraError (*identify_camera)() = nullptr;
};
void set_link_listener(LinkListener listener);

}  // namespace tarvek
