#include <thread>

#include "common/Environment.h"
#include "common/SimHeadset.h"

namespace sim {

CPacer::CPacer(double refreshHz)
    : m_start(Clock::now()),
      m_next(m_start),
      m_refreshHz(refreshHz),
      m_paced(refreshHz > 0.0 && !SwitchedOff("LUMAVIEW_SIM_PACING")) {}

double CPacer::Now() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }

std::int64_t CPacer::Wait() {
    ++m_frame;
    if (m_paced) {
        m_next += std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / m_refreshHz));
        const Clock::time_point now = Clock::now();
        if (m_next > now) {
            std::this_thread::sleep_until(m_next);
        } else {
            // Late: at once, and the next refresh is counted from now, so that the
            // frames after a slow one are not hurried to catch up.
            m_next = now;
        }
    }
    return m_frame;
}

}  // namespace sim
