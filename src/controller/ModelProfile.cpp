/*
 * Model text from the laser, or the model flags in the controller state, is resolved to one of
 * five families, and each family gets a fixed profile. The profiles are built once on first use
 * and kept as function-local statics. Unknown models get the base layout, which differs from the
 * base family only in its attenuator paths, sync query and unlock rule. The three small families
 * share one builder and differ in their pictures and in the mini family's unlock and password
 * checks. Callers resolve the family first, then read fields or ask tileCaption and showsSetting.
 */
#include "controller/ModelProfile.h"

#include "controller/ControllerState.h"

// The match is exact and case-sensitive. The micro and mini families each accept two spellings.
// Any other text, including an empty one, gives Unknown.
ModelFamily modelFamilyFor(const QString &modelText)
{
    struct Entry {
        const char *text;
        ModelFamily family;
    };
    static const Entry table[] = {
        {"Korvel", ModelFamily::Base},     {"uKorvel", ModelFamily::Micro},   {"MicroKorvel", ModelFamily::Micro},
        {"miniKorvel", ModelFamily::Mini}, {"MiniKorvel", ModelFamily::Mini}, {"Vantor-100", ModelFamily::Vantor},
    };
    for (const Entry &e : table) {
        if (modelText == QLatin1String(e.text))
            return e.family;
    }
    return ModelFamily::Unknown;
}

ModelFamily modelFamilyOf(const ControllerVariables &cs)
{
    if (cs.ModelKorvel)
        return ModelFamily::Base;
    if (cs.ModelMicro)
        return ModelFamily::Micro;
    if (cs.ModelMini)
        return ModelFamily::Mini;
    if (cs.ModelVantor)
        return ModelFamily::Vantor;
    // With no flag set, the result is Unknown, which profileFor serves with the base layout.
    return ModelFamily::Unknown;
}

QString ModelProfile::tileCaption(int tile, bool enhancedEnergyAvailable) const
{
    // A tile index outside the range gets an empty caption instead of an out-of-range array read.
    if (tile < 0 || tile >= StatusTileCount)
        return QString();
    // Only the last tile is replaced, and only when the profile has an alternative caption. The
    // base layout leaves it empty, so its last tile keeps "High Pwr Mode" even with enhanced
    // energy available.
    if (tile == StatusTileCount - 1 && enhancedEnergyAvailable && !enhancedEnergyTileCaption.isEmpty())
        return enhancedEnergyTileCaption;
    return tileCaptions[static_cast<size_t>(tile)];
}

bool ModelProfile::showsSetting(SettingShown rule, const ControllerVariables &cs) const
{
    switch (rule) {
    case SettingShown::Always: return true;
    case SettingShown::FullSize: return !smallModel;
    case SettingShown::QSwitch: return loadsQSwitch;
    case SettingShown::Attenuator: return cs.AttenuatorPresent;
    // Only a WhenOffered profile depends on what the load found. Any other profile returns true
    // here.
    case SettingShown::SyncOutput: return syncQuery != SyncQuery::WhenOffered || cs.SyncOutputAvailable;
    // Only the enhanced selector is ever shown: every layout hides the plain one's group.
    case SettingShown::EnhancedEnergy: return readsEnergyConfig && cs.EnhancedEnergyAvailable;
    case SettingShown::Never: return false;
    }
    // This is reached only for a value outside the enum's named cases.
    return false;
}

namespace {

// The base layout serves the base model and any laser whose model text is unknown; the
// two differ only where the program tests for the base model itself.
ModelProfile baseLayoutProfile(ModelFamily family)
{
    const bool base = family == ModelFamily::Base;
    ModelProfile p;
    p.family = family;
    p.smallModel = false;
    p.shownComponents = {"FPGAVersionlbl"};
    p.hiddenComponents = {"EnergyModegrp"};
    p.shownPictures = {"KorvelAnimate"};
    p.loadsQSwitch = true;
    p.showsFpgaVersion = true;
    p.compactLayout = false;
    p.diodeTemperatureQueries = {"TA", "TB"};
    p.chartsDiodeTemperature = false;
    p.asksHeaters1And2 = true;
    // An unknown model uses the same colon-form attenuator paths as the small models.
    p.attenuatorTestQuery = base ? "AT" : "AT:EN";
    p.attenuatorReadQuery = base ? "AT" : "AT:AP";
    p.attenuatorCommand = base ? "AT" : "AT:AP";
    p.readsEnergyConfig = false;
    // An unknown model is never asked "SY".
    p.syncQuery = base ? SyncQuery::Always : SyncQuery::Never;
    p.binsSavedByAll = 6;
    // An unknown model needs the unlock before enabling, but its password is never checked.
    p.enableNeedsUnlock = !base;
    p.checksPassword = false;
    p.smallDataColumns = false;
    p.serviceShownGroups = {"QSWDelayGrp"};
    p.serviceHiddenGroups = {"ServiceCurrentAdjgrp", "ServiceDiodePulseWidthAdjgrp"};
    // The captions are listed in tile order, from Statuslbl0 upward.
    p.tileCaptions = {"Enabled",        "Firing",     "Q-SW Enable",  "Diode Ext Trig", "Q-SW Ext Trig",
                      "Shutter Closed", "Ext Intlk",  "Diode-Temp",   "Elect-Temp",     "Power Fail",
                      "Ok to Enable",   "Ok to Fire", "Low Pwr Mode", "High Pwr Mode"};
    return p;
}

ModelProfile smallProfile(ModelFamily family, const QStringList &pictures)
{
    ModelProfile p;
    p.family = family;
    p.smallModel = true;
    // QSwitchSettingsGrp is both hidden and disabled, so it stays inert even if something shows it
    // later.
    p.hiddenComponents = {"EnergyModegrp", "DiodeCurrentGrp", "DiodePulseWidthGrp", "FPGAVersionlbl",
                          "QSwitchSettingsGrp"};
    p.disabledComponents = {"QSwitchSettingsGrp"};
    p.shownPictures = pictures;
    p.hiddenMenuEntries = {"SaveBin5", "SaveBin6", "RestoreBin5", "RestoreBin6"};
    p.loadsQSwitch = false;
    p.showsFpgaVersion = false;
    p.compactLayout = true;
    p.diodeTemperatureQueries = {"TR"};
    p.chartsDiodeTemperature = true;
    p.asksHeaters1And2 = false;
    p.attenuatorTestQuery = "AT:EN";
    p.attenuatorReadQuery = "AT:AP";
    p.attenuatorCommand = "AT:AP";
    p.readsEnergyConfig = true;
    p.syncQuery = SyncQuery::WhenOffered;
    p.compactSyncItems = {"Off", "Diode", "Photo"};
    p.binsSavedByAll = 4;
    // Among the small families, only mini needs the unlock and checks the password.
    p.enableNeedsUnlock = family == ModelFamily::Mini;
    p.checksPassword = family == ModelFamily::Mini;
    p.smallDataColumns = true;
    p.serviceShownGroups = {"ServiceCurrentAdjgrp", "ServiceDiodePulseWidthAdjgrp"};
    p.serviceHiddenGroups = {"QSWDelayGrp"};
    p.tileCaptions = {"Enabled",      "Firing",     "Unused",        "Diode Ext Trig", "Unused",
                      "Unused",       "Ext Intlk",  "Diode-Temp",    "Elect-Temp",     "Power Fail",
                      "Ok to Enable", "Ok to Fire", "Normal Energy", "Unused"};
    // Only the small profiles set this, so only they can swap the last tile's caption.
    p.enhancedEnergyTileCaption = "Enh. Energy";
    return p;
}

} // namespace

const ModelProfile &profileFor(ModelFamily family)
{
    // Each static is built once, on the first call. The returned references stay valid for the
    // rest of the program.
    static const ModelProfile unknown = baseLayoutProfile(ModelFamily::Unknown);
    static const ModelProfile base = baseLayoutProfile(ModelFamily::Base);
    static const ModelProfile micro = smallProfile(ModelFamily::Micro, {"KorvelAnimate", "microLogo"});
    static const ModelProfile mini = smallProfile(ModelFamily::Mini, {"KorvelAnimate", "miniLogo"});
    static const ModelProfile vantor = smallProfile(ModelFamily::Vantor, {"VantorImg"});
    switch (family) {
    case ModelFamily::Base: return base;
    case ModelFamily::Micro: return micro;
    case ModelFamily::Mini: return mini;
    case ModelFamily::Vantor: return vantor;
    // Unknown falls out of the switch to the base-layout profile tagged Unknown.
    case ModelFamily::Unknown: break;
    }
    return unknown;
}

const ModelProfile &profileFor(const ControllerVariables &cs)
{
    return profileFor(modelFamilyOf(cs));
}

bool isAcceptedModel(const QString &modelText)
{
    // Accepted means present in the model table, so text with different case is refused.
    return modelFamilyFor(modelText) != ModelFamily::Unknown;
}
