/*
 * Looks up display names and colours by bit, with fallbacks for bits beyond the lists.
 */
#include "history/StatusRows.h"

QString StatusRows::caption(int bit) const
{
    return bit >= 0 && bit < count() ? captions.at(bit) : QStringLiteral("Bit %1").arg(bit);
}

QColor StatusRows::setColour(int bit) const
{
    return bit >= 0 && bit < setColours.size() ? setColours.at(bit) : QColor(Qt::red);
}

QString StatusRows::name(int bit) const
{
    const QString c = caption(bit);
    // A fallback caption such as Bit 20 is not in the list, so it stays plain.
    return captions.count(c) > 1 ? QStringLiteral("%1 (bit %2)").arg(c).arg(bit) : c;
}

QString StatusRows::names(quint32 bits) const
{
    QStringList out;
    for (int bit = 0; bits; ++bit, bits >>= 1)
        if (bits & 1)
            out << name(bit);
    return out.join(QStringLiteral(", "));
}
