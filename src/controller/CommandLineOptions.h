#pragma once
// What the command line asked of the run; parsed by the entry point, read by the window's logic.
#include <QString>
#include <QStringList>

struct CommandLineOptions {
    bool log = false;
    bool data = false;
    bool pickPort = false; // the same as holding right Shift at start
    bool demo = false;     // the same as holding left Shift at start
    bool spinDemo = false; // shows the spin-edit demonstration window only
    bool help = false;
    bool version = false;
    bool listPorts = false; // prints the ports and ends
    QString portDir;        // port n is the file <portDir>/COMn
    QString screenshot;     // save a picture of the main window after screenshotDelayMs
    int screenshotDelayMs = 4000;
    int pollIntervalMs = 1000;         // the status timer's interval; only tests shorten it
    bool autoAnswer = false;           // unattended test runs: every box answers itself
    QString controlPath;               // listen for lab scripts on this Unix-domain socket
    bool controlAllowEmission = false; // control clients may enable and fire the laser
    bool headless = false;             // no window and no display: every box is a prompt only
    QStringList errors;                // options that could not be understood; each is only warned about
};
