#pragma once
// The bits of the laser's status word (the "SS" reply) that the program acts on; bit n also
// lights status tile n.
#include <QtGlobal>

namespace StatusWord {
constexpr qint32 Enabled = 0x0001;
constexpr qint32 Firing = 0x0002;
constexpr qint32 ExtInterlock = 0x0040;
constexpr qint32 DiodeTempFault = 0x0080;
constexpr qint32 ElectricalTempFault = 0x0100;
constexpr qint32 PowerFail = 0x0200;
constexpr qint32 OkToFire = 0x0800;
// The bits that stop the laser: the external interlock and the three faults the poll reports.
constexpr qint32 Faults = ExtInterlock | DiodeTempFault | ElectricalTempFault | PowerFail;
} // namespace StatusWord
