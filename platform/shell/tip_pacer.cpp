/*
 * Decides whether texts may go; only went() restarts the pause.
 */
#include "tip_pacer.h"

namespace pelmar {

bool TipPacer::mayGo(Clock::time_point now, bool urgent, bool menuOpen) const {
    if (menuOpen) {
        return false;
    }
    // Testing last_ first keeps an empty one from being read.
    return urgent || !last_ || now - *last_ >= pause;
}

} // namespace pelmar
