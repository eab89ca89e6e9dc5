// Service access (the code that opens the service window) and the laser unlock.
#include "controller/DVKorvel.h"

#include "controller/ControllerState.h"

void TMainForm::Service1Click() {}
void TMainForm::ServiceWindowMenuClick() {}
void TMainForm::UnlockLaserMenuClick() {}
bool TMainForm::UnlockLaser() { return CS().LaserUnlocked; }
void TMainForm::connectServiceHandlers() {}
