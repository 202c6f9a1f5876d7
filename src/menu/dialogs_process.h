// The choices asked before the pixel filters: Sharpen's mode and strength,
// and the one-field strength forms of Smooth, Remove Cool Pixel and Kill Warm
// Pixel. The strength is one choice shared by all four. Also the dialogs of
// the geometric and arithmetic commands, and the commands themselves.
#pragma once
#include <cstdint>

#include "core/registry.h"

namespace tarvek {

enum class FilterStrength : int { Soft = 0, Medium = 1, Hard = 2, SaturatedOnly = 3 };
enum class SharpenMode : int { Nebulae = 0, LunarPlanetary = 1 };
enum class StrengthForm : int { Smooth, RemoveCoolPixel, KillWarmPixel };

// The strength last chosen in any of the four dialogs.
FilterStrength& filter_strength();

// False after Esc.
bool sharpen_dialog(SharpenMode& mode);
bool strength_dialog(StrengthForm form);

// What the geometric and arithmetic dialogs remember while the program runs.
struct ProcessDialogMemory {
  int repair_type = 0;        // 0 Column, 1 Row
  int32_t repair_number = 1;  // 1-based
  int math_operation = 0;     // Add, Subtract, Multiply, Divide
  float math_operand = 0;
  int scale_type = 0;         // Auto-Log, Man-Log, Linear
  int relief_height = 0;      // Low, Medium, High
  SharpenMode sharpen_mode = SharpenMode::Nebulae;
};
ProcessDialogMemory& process_dialog_memory();

// Binds the Utility menu's filter, geometry and arithmetic commands.
void register_process_commands(Registry& r);

}  // namespace tarvek
