/*
 * Maps a model text to its family and a family to a short lower-case label. familyForModel tries
 * the exact accepted spellings first, then the trimmed lower-case text, and falls back to the base
 * family; familyName gives the label printed by the control interface's show text.
 */
#include "SimConfig.h"

namespace sim {

Family familyForModel(const QByteArray &model)
{
    if (model == "Korvel")
        return Family::Base;
    if (model == "uKorvel" || model == "MicroKorvel")
        return Family::Micro;
    if (model == "miniKorvel" || model == "MiniKorvel")
        return Family::Mini;
    if (model == "Vantor-100")
        return Family::Vantor;
    const QByteArray m = model.trimmed().toLower();
    if (m == "ukorvel" || m == "microkorvel")
        return Family::Micro;
    if (m == "minikorvel")
        return Family::Mini;
    if (m == "vantor-100")
        return Family::Vantor;
    return Family::Base;
}

const char *familyName(Family f)
{
    switch (f) {
    case Family::Auto: return "auto";
    case Family::Base: return "base";
    case Family::Micro: return "micro";
    case Family::Mini: return "mini";
    case Family::Vantor: return "vantor";
    }
    return "?";
}

} // namespace sim
