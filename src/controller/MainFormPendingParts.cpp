// Steps whose full behaviour arrives with later work: the files, the unlock, the menus.
#include "controller/DVKorvel.h"

#include "controller/ControllerState.h"

void TMainForm::ToggleLoggingState() {}
void TMainForm::ToggleDataCollection() {}
void TMainForm::writeDataRow() {}
bool TMainForm::UnlockLaser() { return CS().LaserUnlocked; }
void TMainForm::connectMenuHandlers() {}
