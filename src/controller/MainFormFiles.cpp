// The communication log and the data collection file.
#include "controller/DVKorvel.h"

#include "controller/ControllerState.h"

void TMainForm::ToggleLoggingState() {}
void TMainForm::ToggleDataCollection() {}
void TMainForm::EnableLoggingMenuClick() { ToggleLoggingState(); }
void TMainForm::EnableDataCollectionMenuClick() { ToggleDataCollection(); }
void TMainForm::writeDataRow() {}
