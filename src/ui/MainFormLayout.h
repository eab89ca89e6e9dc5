#pragma once
// The main window as designed: every component under its own name, built in code with fixed
// geometry, plus the helpers that only move, show or re-caption components. No behaviour
// toward the laser lives here; the controller derives from this class and connects handlers.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "ui/AnimatedPicture.h"
#include "ui/LabeledValueField.h"
#include "ui/PictureBox.h"
#include "ui/StatusTile.h"
#include "ui/TerminalList.h"
#include "ui/PlusSpinEdit.h"

// What the one-time compact arrangement of the small models depends on.
struct CompactLayoutOptions {
    bool syncOutputAvailable = false;
    bool attenuatorPresent = false;
    bool enhancedEnergyAvailable = false;
    // Items of SyncSettingsSel when the laser has a sync output.
    QStringList syncItems{QStringLiteral("Off"), QStringLiteral("Diode"), QStringLiteral("Photo")};
};

class TMainFormLayout : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int StatusTimerInterval = 1000;
    static constexpr int TaskTimerInterval = 5;
    // The Q-switch delay's own lower bound; a laser may raise it, never lower it.
    static constexpr double QSwitchDelayMinimum = 0.000001;
    // The delay's hint, which the service window's maximum-delay group shares.
    static constexpr const char *QSwitchDelayHint = "Sets the q-switch delay";

    explicit TMainFormLayout(QWidget *parent = nullptr);
    ~TMainFormLayout() override;

    // Column 1
    QGroupBox *SystemSettingsGrp, *PulseModeGrp, *RepRateGrp, *BurstCountGrp, *SyncSettingsGrp;
    QComboBox *SystemModeSel, *SyncSettingsSel;
    TPlusSpinEdit *RepRateAdj, *BurstCountAdj;
    QGroupBox *TemperatureGrp;
    LabeledValueField *ResTemplbl, *DiodeTemplbl, *FETTemplbl;
    QGroupBox *CurrentGrp;
    LabeledValueField *TargetCurrentlbl, *DiodeCurrentlbl;

    // Column 2
    QGroupBox *DiodeSettingsGrp, *DiodeCurrentGrp, *DiodePulseWidthGrp, *DiodeTriggerGrp;
    TPlusSpinEdit *DiodeCurrentAdj, *DiodePulseWidthAdj;
    QComboBox *DiodeTriggerSel;
    QGroupBox *ShotCountGrp;
    QLabel *ShotCountlbl, *UserCountlbl;
    QPushButton *ClearUserCountbtn;
    QGroupBox *AttenGrp;
    TPlusSpinEdit *AttenuatorAdj;

    // Column 3
    QGroupBox *QSwitchSettingsGrp;
    QCheckBox *QSwitchEnableBtn;
    QGroupBox *QSWDelayGrp, *QSWTriggerGrp, *QSWWaitGrp, *DivideByNGrp;
    TPlusSpinEdit *QSWDelayAdj, *QSWWaitCountAdj, *DivideByNAdj;
    QComboBox *QSWTriggerSel;
    QCheckBox *DivideByNEnable;
    QGroupBox *Voltagegrp;
    LabeledValueField *BankVoltagelbl, *BankVTargetlbl, *FETVoltagelbl, *FETVDroplbl, *FETVDrainlbl, *FETVSourcelbl;
    QGroupBox *Heatergrp;
    QLabel *Heater1Targetlbl, *Heater1Templbl, *Heater2Targetlbl, *Heater2Templbl;

    // Column 4
    QPushButton *FireStopbtn;
    QCheckBox *LaserEnableBtn;
    QGroupBox *SystemStatusGrp;
    QLabel *SystemStatuslbl;
    StatusTile *StatusTile0, *StatusTile1, *StatusTile2, *StatusTile3;
    StatusTile *Panel1, *Panel2, *Panel3, *Panel4, *Panel5, *Panel6, *Panel7, *Panel8, *Panel9, *Panel10;
    StatusIndicator *StatusInd0, *StatusInd1, *StatusInd2, *StatusInd3, *StatusInd4, *StatusInd5, *StatusInd6,
        *StatusInd7, *StatusInd8, *StatusInd9, *StatusInd10, *StatusInd11, *StatusInd12, *StatusInd13;
    QLabel *Statuslbl0, *Statuslbl1, *Statuslbl2, *Statuslbl3, *Statuslbl4, *Statuslbl5, *Statuslbl6, *Statuslbl7,
        *Statuslbl8, *Statuslbl9, *Statuslbl10, *Statuslbl11, *Statuslbl12, *Statuslbl13;
    QGroupBox *SystemInfoGrp;
    QLabel *SerialNumberlbl, *FWVersionlbl, *FPGAVersionlbl;

    // Bottom band and right-hand strip
    QGroupBox *TerminalBoxGrp;
    QComboBox *SendEdit;
    QPushButton *SendBtn;
    TerminalList *ResponseList;
    QGroupBox *EnergyModegrp, *EnhEnergyModeGrp;
    QComboBox *EnergyModeSel, *EnhEnergyModeSel;

    // Pictures
    PictureBox *DVLogo, *VantorImg, *microLogo, *miniLogo;
    AnimatedPicture *KorvelAnimate;

    // Menus
    QMenuBar *MainMenu1;
    QMenu *File1, *Storage1, *SaveToBin1, *RestoreFromBin1, *ools1, *Help1;
    QAction *Exit1, *R1;
    QAction *SaveBin1, *SaveBin2, *SaveBin3, *SaveBin4, *SaveBin5, *SaveBin6;
    QAction *DefaultBin0, *RestoreBin1, *RestoreBin2, *RestoreBin3, *RestoreBin4, *RestoreBin5, *RestoreBin6;
    QAction *Up1, *CaptureScreenShot1, *EnableLoggingMenu, *EnableDataCollectionMenu, *Service1, *ServiceWindowMenu,
        *UnlockLaserMenu, *StatusHistoryMenu;
    QAction *WebSite1, *About1;

    // Timers, stopped at design
    QTimer *StatusTimer, *TaskTimer;

    // Tile n shows status bit n.
    StatusTile *statusTile(int n) const;
    StatusIndicator *statusIndicator(int n) const;
    QLabel *statusLabel(int n) const;
    static QStringList designTileCaptions();
    void setTileCaptions(const QStringList &captions);
    void setTileCaption(int n, const QString &caption);

    // Heaters 0 and 1 share the first heater row (a laser has one or the other), heater 2
    // has the second; each row has a target and a temperature label.
    enum class HeaterReading { Target, Temperature };
    // "Heater 0 Target:  45.50 C", "Heater 2 Temp:   41.23 C".
    static QString heaterCaption(int heater, HeaterReading reading, const QString &value);
    void setHeaterText(int heater, HeaterReading reading, const QString &value);
    // What a heater label shows before its heater is read.
    static constexpr const char *UnknownTemperature = "? C";

    // "Fire" in green, or "Stop" in red.
    void setFireButtonLook(bool stop);

    // Components and menu entries by name, for profile data that names them.
    QWidget *component(const QString &name) const;
    QAction *menuEntry(const QString &name) const;

    // The area below the menu bar.
    QSize clientSize() const;
    void setClientSize(int width, int height);
    // The width every settings load sets.
    void applyLoadedWidth();
    // The small models' one-time arrangement; a second call changes nothing and returns false.
    bool applyCompactLayout(const CompactLayoutOptions &options);
    bool layoutCompacted() const { return m_layoutCompacted; }
    // DVLogo is always shown; of the other pictures only the named ones. The beam picture
    // rests on its resting frame.
    void showModelPictures(const QStringList &shownPictures);
    // Demo mode: everything of the design shown, the design captions, the designed size.
    void setDemoLook();

private:
    void buildColumn1(QWidget *client);
    void buildColumn2(QWidget *client);
    void buildColumn3(QWidget *client);
    void buildColumn4(QWidget *client);
    void buildBottomAndStrip(QWidget *client);
    void buildPictures(QWidget *client);
    void buildMenus();
    void buildTimers();
    int menuBarHeight() const;
    QLabel *heaterLabel(int heater, HeaterReading reading) const;

    bool m_layoutCompacted = false;
    QWidget *m_client = nullptr;
};
