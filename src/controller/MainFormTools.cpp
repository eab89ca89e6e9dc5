// Storage bins, the command terminal, the Tools and Help menus.
#include "controller/DVKorvel.h"

#include "controller/ControllerState.h"

void TMainForm::SaveBinClick(int) {}
void TMainForm::RestoreBinClick(int) {}
void TMainForm::DefaultBin0Click() {}
void TMainForm::SendEditKeyPress(QChar) {}
void TMainForm::SendBtnClick() {}
void TMainForm::Up1Click() {}
void TMainForm::CaptureScreenShot1Click() {}
void TMainForm::WebSite1Click() {}
void TMainForm::About1Click() {}
void TMainForm::R1Click() {}
void TMainForm::ClearUserCountbtnClick() {}
void TMainForm::connectStorageAndToolHandlers() {}
