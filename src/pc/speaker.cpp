/*
 * Records each tone when asked, hands audible ones to any player, then always sleeps its length.
 */
#include "pc/speaker.h"

#include "pc/clock.h"

namespace pc {

Speaker& speaker() {
  static Speaker s;
  return s;
}

void Speaker::tone(int hz, int ms) {
  Tone t{hz, ms};
  if (recording_) recorded_.push_back(t);
  if (player_ && hz > 0) player_(t);
  clock().sleep_ms(ms);
}

}  // namespace pc
