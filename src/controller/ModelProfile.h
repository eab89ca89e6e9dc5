#pragma once
// Everything the identified model changes in the program, kept as data in one place: the
// window, the settings load, the status poll, the service window and the files read the
// profile instead of testing the four model flags themselves.
#include <QString>
#include <QStringList>
#include <array>

#include "controller/StatusWord.h"
#include "ui/StatusTile.h"

struct ControllerVariables;

// Unknown is a laser whose model text matched none of the six names: its flags stay clear.
enum class ModelFamily { Unknown, Base, Micro, Mini, Vantor };

// The model table: exact, case-sensitive.
ModelFamily modelFamilyFor(const QString &modelText);
// Whether a laser answering with this model text is one of ours: compared exactly.
bool isAcceptedModel(const QString &modelText);

// Which of ModelKorvel, ModelMicro, ModelMini, ModelVantor is set (the first one when a
// caller has left more than one set).
ModelFamily modelFamilyOf(const ControllerVariables &cs);

enum class SyncQuery { Always, WhenOffered, Never };

// When the main window shows an operating setting's control.
enum class SettingShown {
    Always,
    FullSize,       // the base layout's diode current and pulse width
    QSwitch,        // the Q-switch section
    Attenuator,     // an attenuator was found at load
    SyncOutput,     // the sync output, where the laser offers it
    EnhancedEnergy, // the energy-mode selector of a laser with the enhanced mode
    Never,          // the plain energy-mode selector, whose group every layout hides
};

struct ModelProfile {
    ModelFamily family = ModelFamily::Unknown;
    // The micro, mini and Vantor-100 lasers.
    bool smallModel = false;

    // Main window components, by their names, that every load shows, hides or disables.
    QStringList shownComponents;
    QStringList hiddenComponents;
    QStringList disabledComponents;
    // Pictures beside DVLogo, which is always shown; the others are hidden.
    QStringList shownPictures;
    // Menu entries that every load hides.
    QStringList hiddenMenuEntries;

    // Loads the Q-switch section ("QD", "QD:MAX", "QD:MIN", "QE", "QW", "QT", "DE", "DN").
    bool loadsQSwitch = false;
    // FPGAVersionlbl reads "FPGA Ver: " + FpgaVersion.
    bool showsFpgaVersion = false;
    // The one-time compact arrangement of the first load, which also hides ResTemplbl.
    bool compactLayout = false;

    // Status poll: diode temperatures asked after "IM", in order.
    QStringList diodeTemperatureQueries;
    // The service window's chart may plot "TR" as the diode temperature.
    bool chartsDiodeTemperature = false;
    // Heater modules 1 and 2 are asked at load when heater 0 is absent.
    bool asksHeaters1And2 = false;

    // Attenuator: the query that tells whether one is fitted, the one that reads it, and the
    // command path that sets it (followed by a blank and the value).
    QString attenuatorTestQuery;
    QString attenuatorReadQuery;
    QString attenuatorCommand;

    // "CFG" decides whether EnhEnergyModeGrp is shown and "EM" loads it.
    bool readsEnergyConfig = false;
    // Whether the load asks "SY": the small models first test whether it answers "?" (and
    // then hide SyncSettingsGrp); a laser of unknown model is never asked.
    SyncQuery syncQuery = SyncQuery::Never;
    // Items of SyncSettingsSel once the compact layout is applied with a sync output;
    // empty means the layout's four items stay.
    QStringList compactSyncItems;

    // The bins that "Save to all bins" writes.
    int binsSavedByAll = 0;

    // Enabling needs LaserUnlocked; without it the unlock dialog runs first.
    bool enableNeedsUnlock = false;
    // "PW" is asked at load and "Unlock Laser" shows while the laser is locked.
    bool checksPassword = false;

    // Data collection rows carry "TR" rather than "TA" and "TB".
    bool smallDataColumns = false;

    // Service window groups shown and hidden.
    QStringList serviceShownGroups;
    QStringList serviceHiddenGroups;

    // Captions of Statuslbl0 to Statuslbl13.
    std::array<QString, StatusTileCount> tileCaptions;
    // Tile 13 of the small models shows this instead when the enhanced mode is available.
    QString enhancedEnergyTileCaption;
    // Status bits whose coming on the status history takes as a fault; every model has its
    // interlock and fault tiles on the same bits.
    quint32 statusFaultBits = StatusWord::Faults;

    QString tileCaption(int tile, bool enhancedEnergyAvailable) const;
    // Whether this laser's window shows a setting under that rule, given what the load found.
    bool showsSetting(SettingShown rule, const ControllerVariables &cs) const;
};

const ModelProfile &profileFor(ModelFamily family);
const ModelProfile &profileFor(const ControllerVariables &cs);
