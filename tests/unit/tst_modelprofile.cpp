// Every name the model profiles and the operating-setting rows give a component by must find
// that component in its window, of the kind the name is used for: a misspelt name would
// otherwise leave a model's window silently unchanged.
#include <QApplication>
#include <QtTest>

#include "controller/ModelProfile.h"
#include "controller/OperatingSettings.h"
#include "service/ServiceFormLayout.h"
#include "ui/MainFormLayout.h"

// Registering ModelFamily as a metatype lets QTest::addColumn and QFETCH carry the enum in a data
// row.
Q_DECLARE_METATYPE(ModelFamily)

class TestModelProfile : public QObject {
    Q_OBJECT

private slots:
    void everyNameResolves_data()
    {
        QTest::addColumn<ModelFamily>("family");
        QTest::newRow("base") << ModelFamily::Base;
        QTest::newRow("micro") << ModelFamily::Micro;
        QTest::newRow("mini") << ModelFamily::Mini;
        QTest::newRow("vantor") << ModelFamily::Vantor;
        // The profile for an unrecognised model is checked as well, so every name it lists must
        // also resolve.
        QTest::newRow("unknown model") << ModelFamily::Unknown;
    }

    void everyNameResolves()
    {
        QFETCH(ModelFamily, family);
        const ModelProfile &profile = profileFor(family);
        TMainFormLayout main;
        TServiceFormLayout service;
        const auto missing = [](const QString &what, const QString &name) {
            return qPrintable(QStringLiteral("%1 %2 is not in its window").arg(what, name));
        };
        // Shown, hidden and disabled names are all looked up through the same main.component call,
        // so each name must find a main-window component whatever the profile does with it.
        for (const QStringList *names :
             {&profile.shownComponents, &profile.hiddenComponents, &profile.disabledComponents})
            for (const QString &name : *names)
                QVERIFY2(main.component(name), missing(QStringLiteral("component"), name));
        for (const QString &name : profile.shownPictures)
            QVERIFY2(main.component(name), missing(QStringLiteral("picture"), name));
        // Menu entries go through a separate menuEntry lookup, so a component name in this list
        // would fail here.
        for (const QString &name : profile.hiddenMenuEntries)
            QVERIFY2(main.menuEntry(name), missing(QStringLiteral("menu entry"), name));
        // Service groups are found by object name and must be a QGroupBox in the service window,
        // so a widget of another type with the same name fails.
        for (const QStringList *names : {&profile.serviceShownGroups, &profile.serviceHiddenGroups})
            for (const QString &name : *names)
                QVERIFY2(service.findChild<QGroupBox *>(name), missing(QStringLiteral("service group"), name));
    }

    void everySettingRowNamesAControlOfItsKind()
    {
        TMainFormLayout main;
        for (const OperatingSetting &s : operatingSettings()) {
            // The row's control name is stored as Latin-1 text and converted for findChild, which
            // matches by object name.
            QWidget *control = main.findChild<QWidget *>(QLatin1String(s.control));
            QVERIFY2(control, s.control);
            // Decimal and Whole rows both need the spin control, Selector rows a combo box and Box
            // rows a check box, so a name that points to the wrong kind of widget fails the check.
            switch (s.kind) {
            case SettingKind::Decimal:
            case SettingKind::Whole: QVERIFY2(qobject_cast<TPlusSpinEdit *>(control), s.control); break;
            case SettingKind::Selector: QVERIFY2(qobject_cast<QComboBox *>(control), s.control); break;
            case SettingKind::Box: QVERIFY2(qobject_cast<QCheckBox *>(control), s.control); break;
            }
            // A row the uniform handler or load serves must say what it sends.
            if (!s.handler || s.load != LoadStep::OwnCode)
                QVERIFY2(s.mnemonic, s.control);
        }
    }
};

QTEST_MAIN(TestModelProfile)
#include "tst_modelprofile.moc"
