#pragma once
// How long a transaction waits for the laser's reply, in milliseconds.
#include <QtGlobal>

namespace ResponseTimes {
// While ports are tried: a port without a laser must not hold the scan up.
constexpr quint32 ScanMs = 100;
// Once a laser is chosen: long enough for its slowest answer.
constexpr quint32 LaserMs = 5000;
// The stop line after a close request must not wait the full time for a silent laser.
constexpr quint32 ClosingMs = 1000;
} // namespace ResponseTimes
