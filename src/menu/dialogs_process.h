// The choices asked before the pixel filters: Sharpen's mode and strength,
// and the one-field strength forms of Smooth, Remove Cool Pixel and Kill Warm
// Pixel. The strength is one choice shared by all four.
#pragma once

namespace tarvek {

enum class FilterStrength : int { Soft = 0, Medium = 1, Hard = 2, SaturatedOnly = 3 };
enum class SharpenMode : int { Nebulae = 0, LunarPlanetary = 1 };
enum class StrengthForm : int { Smooth, RemoveCoolPixel, KillWarmPixel };

// The strength last chosen in any of the four dialogs.
FilterStrength& filter_strength();

// False after Esc.
bool sharpen_dialog(SharpenMode& mode);
bool strength_dialog(StrengthForm form);

}  // namespace tarvek
