/*
 * Keeps the one DisplaySettings object, which is created on first use.
 */
#include "display/display_settings.h"

namespace tarvek {

DisplaySettings& display_settings() {
  static DisplaySettings s;
  return s;
}

}  // namespace tarvek
