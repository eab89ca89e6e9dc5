// Identification and the model profile applied to the window.
#include "controller/MainForm.h"

#include "controller/ControllerState.h"
#include "controller/Identification.h"
#include "controller/ModelProfile.h"
#include "ui/Pictures.h"

void TMainForm::ParseIDN()
{
    DeviceIdentification::ParseIDN(comm());
}

// The lists apply in order: hidden, then disabled, then shown. A name in both the hidden and the
// shown list ends up visible, and names without a widget are skipped.
void TMainForm::applyModelProfile()
{
    ControllerState &cs = CS();
    const ModelProfile &profile = profileFor(cs);
    for (const QString &name : profile.hiddenComponents)
        if (QWidget *w = component(name))
            w->setVisible(false);
    for (const QString &name : profile.disabledComponents)
        if (QWidget *w = component(name))
            w->setEnabled(false);
    for (const QString &name : profile.shownComponents)
        if (QWidget *w = component(name))
            w->setVisible(true);

    // Captions depend on whether enhanced energy is available.
    QStringList captions;
    for (int tile = 0; tile < StatusTileCount; ++tile)
        captions << profile.tileCaption(tile, cs.EnhancedEnergyAvailable);
    setTileCaptions(captions);

    // LayoutCompacted limits the compact layout to once per run; FormCreate resets it. The
    // profile's sync items replace the default only when it lists any.
    if (profile.compactLayout && !cs.LayoutCompacted) {
        cs.LayoutCompacted = true;
        CompactLayoutOptions options;
        options.syncOutputAvailable = cs.SyncOutputAvailable;
        options.attenuatorPresent = cs.AttenuatorPresent;
        options.enhancedEnergyAvailable = cs.EnhancedEnergyAvailable;
        if (!profile.compactSyncItems.isEmpty())
            options.syncItems = profile.compactSyncItems;
        applyCompactLayout(options);
    }
    // The attenuator group follows AttenuatorPresent on every call, after any compaction.
    AttenGrp->setVisible(cs.AttenuatorPresent);

    KorvelAnimate->setFrame(Pictures::RestingFrame);
    showModelPictures(profile.shownPictures);
    for (const QString &name : profile.hiddenMenuEntries)
        if (QAction *a = menuEntry(name))
            a->setVisible(false);
    showStatusHistoryRows();
}
