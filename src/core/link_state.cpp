/*
 * Holds the program's single link record as a function-local static built on first use.
 */
#include "core/link_state.h"

namespace tarvek {

LinkState& link_state() {
  static LinkState state;
  return state;
}

}  // namespace tarvek
