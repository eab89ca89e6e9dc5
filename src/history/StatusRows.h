#pragma once
// What the status history shows for each bit of the word, handed in by the controller from
// the model's tiles: row n is bit n, with the tile's caption and the colour of its indicator
// while the bit is set, and which bits are faults.
#include <QColor>
#include <QStringList>
#include <QVector>

struct StatusRows {
    QStringList captions;
    QVector<QColor> setColours;
    quint32 faultBits = 0;

    int count() const { return int(captions.size()); }
    QString caption(int bit) const;
    QColor setColour(int bit) const;
    bool isFault(int bit) const { return (faultBits >> bit) & 1; }
    // The caption, with the bit number added where another row has the same caption (the
    // small models' "Unused" tiles), so that a list entry or a file column names one bit.
    QString name(int bit) const;
    // Names of the bits set in the mask, in bit order, joined by ", ".
    QString names(quint32 bits) const;
};
