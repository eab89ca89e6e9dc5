/*
 * Hands out one lazily built process-wide state; reset closes both files, then reassigns every
 * other variable to its default.
 */
#include "controller/ControllerState.h"

ControllerState &ControllerState::instance()
{
    static ControllerState state;
    return state;
}

void ControllerState::reset()
{
    CommLogFile.close();
    DataCollectionFile.close();
    static_cast<ControllerVariables &>(*this) = ControllerVariables();
}
