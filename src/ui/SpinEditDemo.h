#pragma once
// A window with several spin edits set up like the main window's fields, for trying the control by hand.
class QWidget;

QWidget *createSpinEditDemo(QWidget *parent = nullptr);
