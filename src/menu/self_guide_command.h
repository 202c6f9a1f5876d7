// The Track menu's Self Guide command: its dialog, then the self-guided
// exposure on a camera with a tracking CCD.
#pragma once

namespace tarvek {

void self_guide_command();

}  // namespace tarvek
