#include "controller/RemoteOperator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <cmath>

#include "controller/ControllerState.h"
#include "controller/DVKorvel.h"
#include "controller/ModelProfile.h"
#include "controller/StatusWord.h"
#include "serial/DVComPort.h"
#include "ui/plussped.h"

namespace {

// ISO 8601 with milliseconds, the time of every status and line event.
QString isoTime(const QDateTime &t)
{
    return t.toString(Qt::ISODateWithMs);
}

bool isNumber(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::Double || t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::ULongLong;
}

bool isWholeNumber(const QVariant &v)
{
    return isNumber(v) && std::floor(v.toDouble()) == v.toDouble();
}

enum class Kind { Decimal, Whole, Selector, Box };

// A control that a request may set, by the ControllerState name it feeds.
struct Settable {
    const char *name;
    Kind kind;
    QWidget *control;
    void (TMainForm::*handler)();
};

std::vector<Settable> settables(TMainForm &f)
{
    // The energy mode is the enhanced selector where the model shows it.
    const bool enhanced = f.EnhEnergyModeSel->isVisibleTo(&f);
    return {
        {"RepRate", Kind::Decimal, f.RepRateAdj, &TMainForm::RepRateAdjChange},
        {"PulseMode", Kind::Selector, f.SystemModeSel, &TMainForm::SystemModeSelChange},
        {"BurstCount", Kind::Whole, f.BurstCountAdj, &TMainForm::BurstCountAdjChange},
        {"SyncOutput", Kind::Selector, f.SyncSettingsSel, &TMainForm::SyncSettingsSelChange},
        {"DiodeCurrent", Kind::Decimal, f.DiodeCurrentAdj, &TMainForm::DiodeCurrentAdjChange},
        {"DiodePulseWidth", Kind::Decimal, f.DiodePulseWidthAdj, &TMainForm::DiodePulseWidthAdjChange},
        {"DiodeTrigger", Kind::Selector, f.DiodeTriggerSel, &TMainForm::DiodeTriggerSelChange},
        {"QSwitchEnabled", Kind::Box, f.QSwitchEnableBtn, &TMainForm::QSwitchEnableBtnClick},
        {"QSwitchDelay", Kind::Decimal, f.QSWDelayAdj, &TMainForm::QSWDelayAdjChange},
        {"QSwitchTrigger", Kind::Selector, f.QSWTriggerSel, &TMainForm::QSWTriggerSelChange},
        {"QSwitchWaitCount", Kind::Whole, f.QSWWaitCountAdj, &TMainForm::QSWWaitCountAdjChange},
        {"DivideByNEnabled", Kind::Box, f.DivideByNEnable, &TMainForm::DivideByNEnableClick},
        {"DivideByN", Kind::Whole, f.DivideByNAdj, &TMainForm::DivideByNAdjChange},
        {"Attenuator", Kind::Decimal, f.AttenuatorAdj, &TMainForm::AttenuatorAdjChange},
        {"EnergyMode", Kind::Selector, enhanced ? f.EnhEnergyModeSel : f.EnergyModeSel,
         enhanced ? &TMainForm::EnhEnergyModeSelChange : &TMainForm::EnergyModeSelChange},
    };
}

// Heads of the lines that switch the laser on or start emission.
bool isEmissionHead(const QString &head)
{
    return head.startsWith(QLatin1String("EN")) || head.startsWith(QLatin1String("FL"));
}

} // namespace

RemoteOperator::RemoteOperator(TMainForm &form, QObject *parent) : QObject(parent), m_form(form)
{
    connect(&form, &TMainForm::pollFinished, this, [this] {
        m_lastPoll = QDateTime::currentDateTime();
        emit pollFinished();
    });
    connect(&form, &TMainForm::faultReported, this, &RemoteOperator::faultReported);
    connect(&form, &TMainForm::wireLine, this, [this](bool sent, const QString &line) {
        emit wireLine(sent, isoTime(QDateTime::currentDateTime()), line);
    });
    connect(&form, &TMainForm::queuedLineDone, this, &RemoteOperator::lineDone);
    connect(&form, &TMainForm::becameIdle, this, &RemoteOperator::becameIdle);
    connect(&form, &TMainForm::restarting, this, &RemoteOperator::restarting);
}

bool RemoteOperator::demoMode() const
{
    return CS().DemoMode;
}

bool RemoteOperator::closing() const
{
    return CS().Closing || CS().Ending;
}

bool RemoteOperator::ended() const
{
    return CS().Ending;
}

bool RemoteOperator::busy() const
{
    const ControllerState &cs = CS();
    // Once the program ends nothing runs any more, and a request is only told so.
    if (cs.Ending)
        return false;
    return cs.StatusUpdateRunning || cs.TasksRunning || (m_form.ComPort && m_form.ComPort->InUse());
}

bool RemoteOperator::idleWillBeSignalled() const
{
    return CS().StatusUpdateRunning || CS().TasksRunning;
}

QVariantMap RemoteOperator::identity() const
{
    const ControllerState &cs = CS();
    return {
        {QStringLiteral("model"), cs.DeviceModel},
        {QStringLiteral("company"), cs.DeviceCompany},
        {QStringLiteral("serialNumber"), cs.DeviceSerial},
        {QStringLiteral("firmware"), cs.FirmwareVersion},
        {QStringLiteral("fpga"), cs.FpgaVersion},
        {QStringLiteral("port"), cs.DemoMode || !m_form.ComPort ? QVariant() : QVariant(m_form.ComPort->Port())},
        {QStringLiteral("demo"), cs.DemoMode},
    };
}

QVariantMap RemoteOperator::status() const
{
    const ControllerState &cs = CS();
    const ModelProfile &profile = profileFor(cs);
    QVariantMap s{
        {QStringLiteral("time"), m_lastPoll.isValid() ? QVariant(isoTime(m_lastPoll)) : QVariant()},
        {QStringLiteral("shotCount"), cs.ShotCount},
        {QStringLiteral("userCount"), cs.UserCount},
        {QStringLiteral("bankVoltage"), cs.BankVoltage},
        {QStringLiteral("bankVTarget"), cs.BankVoltageTarget},
        {QStringLiteral("fetVoltage"), cs.FetVoltage},
        {QStringLiteral("fetVDrop"), cs.FetDropVoltage},
        {QStringLiteral("fetVDrain"), cs.FetDrainVoltage},
        {QStringLiteral("fetVSource"), cs.FetSourceVoltage},
        {QStringLiteral("fetTemp"), cs.FetTemp},
        {QStringLiteral("targetCurrent"), cs.DiodeCurrent},
        {QStringLiteral("measuredCurrent"), cs.MeasuredDiodeCurrent},
        {QStringLiteral("statusWord"), cs.StatusFlags},
    };
    for (const QString &query : profile.diodeTemperatureQueries) {
        if (query == QLatin1String("TA"))
            s.insert(QStringLiteral("diodeTemp"), cs.DiodeTemp);
        else if (query == QLatin1String("TB"))
            s.insert(QStringLiteral("resTemp"), cs.ResonatorTemp);
        else if (query == QLatin1String("TR"))
            s.insert(QStringLiteral("diodeTemp"), cs.DiodeTempTR);
    }
    const struct { bool present; double temp; double target; } heaters[] = {
        {cs.Heater0Present, cs.Heater0Temp, cs.Heater0Target},
        {cs.Heater1Present, cs.Heater1Temp, cs.Heater1Target},
        {cs.Heater2Present, cs.Heater2Temp, cs.Heater2Target},
    };
    for (int n = 0; n < 3; ++n) {
        if (!heaters[n].present)
            continue;
        s.insert(QStringLiteral("heater%1Temp").arg(n), heaters[n].temp);
        s.insert(QStringLiteral("heater%1Target").arg(n), heaters[n].target);
    }
    // Captions repeat on the small models ("Unused"); a repeat carries its bit number.
    QVariantMap bits;
    for (int n = 0; n < StatusTileCount; ++n) {
        QString caption = profile.tileCaption(n, cs.EnhancedEnergyAvailable);
        if (bits.contains(caption))
            caption += QStringLiteral(" %1").arg(n);
        bits.insert(caption, bool((cs.StatusFlags >> n) & 1));
    }
    s.insert(QStringLiteral("bits"), bits);
    return s;
}

QVariantMap RemoteOperator::settings() const
{
    const ControllerState &cs = CS();
    QVariantMap s{
        {QStringLiteral("RepRate"), cs.RepRate},
        {QStringLiteral("MaxRepRate"), cs.MaxRepRate},
        {QStringLiteral("MinRepRate"), cs.MinRepRate},
        {QStringLiteral("PulseMode"), cs.PulseMode},
        {QStringLiteral("DiodeTrigger"), cs.DiodeTrigger},
        {QStringLiteral("BurstCount"), cs.BurstCount},
        {QStringLiteral("DiodeCurrent"), cs.DiodeCurrent},
        {QStringLiteral("MaxDiodeCurrent"), cs.MaxDiodeCurrent},
        {QStringLiteral("MinDiodeCurrent"), cs.MinDiodeCurrent},
        {QStringLiteral("DiodePulseWidth"), cs.DiodePulseWidth},
        {QStringLiteral("MaxDiodePulseWidth"), cs.MaxDiodePulseWidth},
        {QStringLiteral("MinDiodePulseWidth"), cs.MinDiodePulseWidth},
        {QStringLiteral("QSwitchDelay"), cs.QSwitchDelay},
        {QStringLiteral("MaxQSwitchDelay"), cs.MaxQSwitchDelay},
        {QStringLiteral("MinQSwitchDelay"), cs.MinQSwitchDelay},
        {QStringLiteral("QSwitchEnabled"), cs.QSwitchEnabled},
        {QStringLiteral("QSwitchTrigger"), cs.QSwitchTrigger},
        {QStringLiteral("QSwitchWaitCount"), cs.QSwitchWaitCount},
        {QStringLiteral("DivideByNEnabled"), cs.DivideByNEnabled},
        {QStringLiteral("DivideByN"), cs.DivideByN},
        {QStringLiteral("SyncOutput"), cs.SyncOutput},
        {QStringLiteral("Attenuator"), cs.Attenuator},
        {QStringLiteral("EnergyMode"), cs.EnergyMode},
    };
    const struct { bool present; double target; } heaters[] = {
        {cs.Heater0Present, cs.Heater0Target}, {cs.Heater1Present, cs.Heater1Target}, {cs.Heater2Present, cs.Heater2Target}};
    for (int n = 0; n < 3; ++n) {
        if (heaters[n].present)
            s.insert(QStringLiteral("Heater%1Target").arg(n), heaters[n].target);
    }
    return s;
}

RemoteOperator::Step RemoteOperator::queued(const std::function<void()> &change, QVariant value)
{
    const quint64 ticket = m_nextTicket++;
    Step step;
    step.value = std::move(value);
    const int lines = m_form.queueWithTicket(ticket, change);
    if (lines > 0) {
        m_waiting.insert(ticket, Waiting{lines, Outcome::Answered});
        step.ticket = ticket;
    }
    return step;
}

RemoteOperator::Step RemoteOperator::set(const QString &name, const QVariant &value)
{
    // The changes below run inside queued(); they name the window through a reference of their
    // own, since GCC's vptr check mistakes the implicitly captured this of a [&] lambda.
    TMainForm &form = m_form;
    for (const Settable &s : settables(m_form)) {
        if (name != QLatin1String(s.name))
            continue;
        if (!s.control->isVisibleTo(&m_form))
            return Step{Refusal::NotOffered};
        if (!s.control->isEnabled())
            return Step{Refusal::ControlDisabled};
        switch (s.kind) {
        case Kind::Decimal:
        case Kind::Whole: {
            if (s.kind == Kind::Decimal ? !isNumber(value) : !isWholeNumber(value))
                return Step{Refusal::BadValue};
            auto *spin = static_cast<TPlusSpinEdit *>(s.control);
            Step step = queued([&] {
                const double before = spin->Value();
                spin->setValue(value.toDouble());
                // The same value again raises no change, yet the script wants its line sent:
                // the laser may hold another value since a raw line changed it.
                if (spin->Value() == before)
                    (form.*s.handler)();
            });
            step.value = s.kind == Kind::Whole ? QVariant(spin->IntValue()) : QVariant(spin->Value());
            return step;
        }
        case Kind::Selector: {
            auto *selector = static_cast<QComboBox *>(s.control);
            const int index = value.toInt();
            if (!isWholeNumber(value) || index < 0 || index >= selector->count())
                return Step{Refusal::BadValue};
            return queued([&] {
                // As the operator's choice: the selector shows it, then its handler runs.
                selector->setCurrentIndex(index);
                (form.*s.handler)();
            }, index);
        }
        case Kind::Box: {
            if (value.typeId() != QMetaType::Bool)
                return Step{Refusal::BadValue};
            auto *box = static_cast<QCheckBox *>(s.control);
            const bool on = value.toBool();
            return queued([&] {
                if (box->isChecked() != on)
                    box->setChecked(on);
                else
                    (form.*s.handler)();
            }, on);
        }
        }
    }
    return Step{Refusal::UnknownSetting};
}

RemoteOperator::Step RemoteOperator::send(const QString &line)
{
    // As typed into the terminal, without joining the operator's history of typed lines.
    TMainForm &form = m_form;
    return queued([&] {
        CS().TerminalCommandPending = true;
        form.QueuedCommandToPort(line, true);
    });
}

RemoteOperator::Step RemoteOperator::stop()
{
    return queued([this] { m_form.LaserFire(false); CS().SkipFireStateUpdate = true; });
}

RemoteOperator::Step RemoteOperator::enable(bool on)
{
    const ControllerState &cs = CS();
    Step step = queued([this, on] {
        QCheckBox *box = m_form.LaserEnableBtn;
        if (box->isChecked() != on)
            box->setChecked(on);
        else
            m_form.LaserEnableBtnClick();
    });
    // A locked laser: the panel asks the operator for the password instead.
    if (on && step.ticket == 0 && cs.LaserEnablePending)
        step.refusal = Refusal::Locked;
    return step;
}

RemoteOperator::Step RemoteOperator::fire(bool single)
{
    // The Fire button is usable only while the last status word says "Ok to Fire".
    if (!m_form.FireStopbtn->isEnabled())
        return Step{Refusal::NotReadyToFire};
    // The operator cannot choose a single shot while the selector is disabled either.
    if (single && !m_form.SystemModeSel->isEnabled())
        return Step{Refusal::ControlDisabled};
    return queued([this, single] {
        ControllerState &cs = CS();
        if (single && m_form.SystemModeSel->currentIndex() != 1) {
            m_form.SystemModeSel->setCurrentIndex(1);
            m_form.SystemModeSelChange();
        }
        // Firing already: the press would stop it, which is not what was asked.
        if (cs.FireRequested || cs.Firing)
            m_form.LaserFire(true);
        else
            m_form.FireStopbtnClick();
        cs.SkipFireStateUpdate = true;
    });
}

bool RemoteOperator::startsEmission(const QString &line)
{
    // Every part of the line counts: a laser may take several commands separated by ";" or a
    // line break.
    static const QRegularExpression separators(QStringLiteral("[;\r\n]"));
    for (QString part : line.split(separators)) {
        part = part.trimmed();
        if (part.startsWith(QLatin1String("LA:"), Qt::CaseInsensitive) || part.startsWith(QLatin1String("LC:"), Qt::CaseInsensitive))
            part = part.mid(3).trimmed();
        const qsizetype blank = part.indexOf(QLatin1Char(' '));
        const QString head = (blank < 0 ? part : part.left(blank)).toUpper();
        const QString argument = blank < 0 ? QString() : part.mid(blank + 1).trimmed();
        if (!isEmissionHead(head) || head.contains(QLatin1Char('?')))
            continue;
        bool number = false;
        const double v = argument.toDouble(&number);
        const bool switchesOff = (head == QLatin1String("EN") || head == QLatin1String("FL")) && number && v == 0;
        if (!switchesOff)
            return true;
    }
    return false;
}

void RemoteOperator::lineDone(quint64 ticket, const QString &line, const QString &reply, int outcome)
{
    auto it = m_waiting.find(ticket);
    if (it == m_waiting.end())
        return;
    const Outcome o = static_cast<Outcome>(outcome);
    if (o != Outcome::Answered && it->worst != Outcome::NotSent)
        it->worst = o;
    if (--it->lines > 0)
        return;
    const Outcome worst = it->worst;
    m_waiting.erase(it);
    emit stepDone(ticket, line, reply, worst);
}
