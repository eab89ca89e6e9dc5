#pragma once
// Every pixel number of the main window in one place. The columns are laid out so that the
// four of them fit the loaded width of 675, the energy-mode strip lies beyond it, and the
// small models' compact arrangement (fixed gaps of 1 and 2 pixels) still leaves no overlap.
#include <QFont>
#include <QRect>
#include <QString>

namespace LayoutMetrics {

constexpr int DesignClientWidth = 823;
constexpr int DesignClientHeight = 666;
constexpr int LoadedWidth = 675;
constexpr int DesignLeft = 520;
constexpr int DesignTop = 160;

// The compact window height is the terminal's lower edge plus this allowance, which covers
// the menu bar and a bottom margin.
constexpr int CompactHeightAllowance = 65;
constexpr int CompactSystemSettingsHeight = 195;
constexpr int CompactDiodeSettingsHeight = 139;
constexpr int CompactSystemInfoHeight = 56;

constexpr int Margin = 8;
constexpr int Gap = 4;

// Columns below the picture band.
constexpr int ColumnTop = 110;
constexpr int Col1X = Margin, Col1W = 160;
constexpr int Col2X = Col1X + Col1W + Gap, Col2W = 160;
constexpr int Col3X = Col2X + Col2W + Gap, Col3W = 172;
constexpr int Col4X = Col3X + Col3W + Gap, Col4W = 155;
constexpr int StripX = LoadedWidth, StripW = 140;
constexpr int BottomEdge = DesignClientHeight - Margin;

// Picture band.
constexpr QRect DVLogoRect{Margin, 4, 652, 101};
constexpr QRect KorvelAnimateRect{341, 8, 313, 92};
constexpr QRect VantorImgRect{341, 6, 313, 96};
constexpr QRect ModelLogoRect{572, 13, 76, 17};

// Sub-groups (one selector or spin edit each) stacked at a fixed pitch, so that rows of
// neighbouring columns line up.
constexpr int SubGroupTop = 18;
constexpr int SubGroupPitch = 57;
constexpr int SubGroupHeight = 54;
constexpr int SubGroupInset = 6;
constexpr int InnerControlTop = 22;
constexpr int InnerControlHeight = 24;
constexpr int subGroupY(int row)
{
    return SubGroupTop + row * SubGroupPitch;
}

// Column 1 and 2 share their group heights, so the rows of both columns line up.
constexpr int SettingsGroupHeight = 251;
constexpr int ValueGroupHeight = 84; // Temperatures, Shots
constexpr int SmallGroupHeight = 56; // Diode Current, Attenuator, energy modes
constexpr int SecondRowTop = ColumnTop + SettingsGroupHeight + Gap;
constexpr int ThirdRowTop = SecondRowTop + ValueGroupHeight + Gap;
constexpr int TerminalTop = ThirdRowTop + SmallGroupHeight + Gap;
constexpr QRect SystemSettingsRect{Col1X, ColumnTop, Col1W, SettingsGroupHeight};
constexpr QRect TemperatureRect{Col1X, SecondRowTop, Col1W, ValueGroupHeight};
constexpr QRect CurrentRect{Col1X, ThirdRowTop, Col1W, SmallGroupHeight};
constexpr QRect DiodeSettingsRect{Col2X, ColumnTop, Col2W, SettingsGroupHeight};
constexpr QRect ShotCountRect{Col2X, SecondRowTop, Col2W, ValueGroupHeight};
constexpr QRect AttenRect{Col2X, ThirdRowTop, Col2W, SmallGroupHeight};
constexpr QRect TerminalRect{Col1X, TerminalTop, Col2X + Col2W - Col1X, BottomEdge - TerminalTop};

// Column 3.
constexpr int HeaterGroupHeight = 108;
constexpr int VoltageGroupHeight = 150;
constexpr int QSwitchGroupHeight = BottomEdge - ColumnTop - VoltageGroupHeight - HeaterGroupHeight - 2 * Gap;
constexpr int QSwitchSubGroupTop = 44;
constexpr QRect QSwitchSettingsRect{Col3X, ColumnTop, Col3W, QSwitchGroupHeight};
constexpr QRect VoltageRect{Col3X, ColumnTop + QSwitchGroupHeight + Gap, Col3W, VoltageGroupHeight};
constexpr QRect HeaterRect{Col3X, VoltageRect.y() + VoltageGroupHeight + Gap, Col3W, HeaterGroupHeight};

// Column 4.
constexpr QRect FireStopRect{Col4X, ColumnTop, Col4W, 56};
constexpr QRect LaserEnableRect{Col4X + 6, FireStopRect.y() + FireStopRect.height() + Gap, Col4W - 12, 22};
constexpr int SystemStatusTop = LaserEnableRect.y() + LaserEnableRect.height() + Gap;
constexpr int SystemStatusHeight = 368;
constexpr QRect SystemStatusRect{Col4X, SystemStatusTop, Col4W, SystemStatusHeight};
constexpr QRect SystemInfoRect{Col4X, SystemStatusTop + SystemStatusHeight + Gap, Col4W,
                               BottomEdge - (SystemStatusTop + SystemStatusHeight + Gap)};
constexpr int TileTop = 40;
constexpr int TilePitch = 23;
constexpr int TileHeight = 21;

// Right-hand strip beyond the loaded width.
constexpr QRect EnergyModeRect{StripX, ColumnTop, StripW, SmallGroupHeight};
constexpr QRect EnhEnergyModeRect{StripX, ColumnTop + SmallGroupHeight + Gap, StripW, SmallGroupHeight};

// Rows of read-only value fields and plain labels inside a group.
constexpr int ValueRowTop = 20;
constexpr int ValueRowPitch = 20;
constexpr int ValueRowHeight = 19;
constexpr int CurrentRowTop = 17;
constexpr int CurrentRowPitch = 18;
constexpr int HeaterRowTop = 22;
constexpr int HeaterRowPitch = 21;
constexpr int InfoRowTop = 19;
constexpr int InfoRowPitch = 19;
constexpr int InfoRowHeight = 17;

// Fonts: one fixed family, so the look does not depend on the machine. The window's text is
// set in the family's condensed face, whose widths come close to the narrow sans faces the
// captions and value rows were sized for; the pictures use the regular face.
inline QString fontFamily()
{
    return QStringLiteral("DejaVu Sans");
}
inline QFont pictureFont(int pixels, bool bold = false)
{
    QFont f(fontFamily());
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}
inline QFont pixelFont(int pixels, bool bold = false)
{
    QFont f = pictureFont(pixels, bold);
    f.setStretch(QFont::SemiCondensed);
    return f;
}

} // namespace LayoutMetrics
