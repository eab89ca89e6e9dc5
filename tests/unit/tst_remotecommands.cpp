// The remote command registry against what the README tells users and what the Python client
// calls: a command added to one and forgotten in another fails here.
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include "controller/RemoteCommands.h"

namespace {

// A panel that is never asked anything: the registry is only read.
class NoPanel : public RemotePanel {
public:
    // Every query answers false or an empty map. The registry built over this panel is only read
    // for its command list.
    bool demoMode() const override { return false; }
    bool closing() const override { return false; }
    bool busy() const override { return false; }
    bool idleWillBeSignalled() const override { return false; }
    QVariantMap identity() const override { return {}; }
    QVariantMap status() const override { return {}; }
    QVariantMap settings() const override { return {}; }
    // Each action returns a default-constructed Step and ignores its arguments.
    Step set(const QString &, const QVariant &, quint64) override { return {}; }
    Step send(const QString &, quint64) override { return {}; }
    Step stop(quint64) override { return {}; }
    Step enable(bool, quint64) override { return {}; }
    Step fire(bool, quint64) override { return {}; }
};

// Reads a file relative to the directory in KORVEL_SOURCE_DIR. A file that cannot be opened yields
// an empty string, which each caller turns into a failed check.
QString sourceFile(const QString &relative)
{
    QFile f(qEnvironmentVariable("KORVEL_SOURCE_DIR") + QLatin1Char('/') + relative);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The README's method table: each row's method and its params cell.
QMap<QString, QString> documentedMethods()
{
    QMap<QString, QString> rows;
    const QString readme = sourceFile(QStringLiteral("README.md"));
    // Anchors on the header row, so text and tables before it are skipped. Without that header the
    // map stays empty and the test reports a missing table.
    const int start = readme.indexOf(QStringLiteral("| method | params | result |"));
    if (start < 0)
        return rows;
    const QStringList lines = readme.mid(start).split(QLatin1Char('\n'));
    // Captures a lower-case method name in backquotes and the raw text of the next cell. For
    // example, "| `fire` | `on` |" maps fire to " `on` ".
    static const QRegularExpression row(QStringLiteral("^\\| `([a-z]+)` \\|([^|]*)\\|"));
    // mid(2) drops the header row and the separator row beneath it. The first line not starting
    // with '|' ends the table, so later tables are never read.
    for (const QString &line : lines.mid(2)) {
        if (!line.startsWith(QLatin1Char('|')))
            break;
        const QRegularExpressionMatch m = row.match(line);
        // Rows whose first cell is not a backquoted lower-case name are skipped without failing.
        if (m.hasMatch())
            rows.insert(m.captured(1), m.captured(2));
    }
    return rows;
}

} // namespace

class TestRemoteCommands : public QObject {
    Q_OBJECT

    NoPanel m_panel;
    // Declared after m_panel, so the panel is constructed before the registry that is built over
    // it.
    RemoteCommands m_registry{m_panel, false};

    // Names only; two commands sharing a name would collapse to one entry.
    QSet<QString> registered() const
    {
        QSet<QString> names;
        for (const RemoteCommands::Command &c : m_registry.commands())
            names.insert(c.name);
        return names;
    }

private slots:
    void readmeTableListsEveryCommandAndItsParameters()
    {
        const QMap<QString, QString> documented = documentedMethods();
        QVERIFY2(!documented.isEmpty(), "README.md has no method table");
        const QSet<QString> names(documented.keyBegin(), documented.keyEnd());
        // A set comparison fails both ways: for a registered command missing from the README and
        // for a README row with no command behind it.
        QCOMPARE(names, registered());
        for (const RemoteCommands::Command &c : m_registry.commands()) {
            // Each parameter must appear in backquotes somewhere in its row's params cell. Order
            // and other text in the cell do not matter.
            for (const RemoteCommands::Param &p : c.params)
                QVERIFY2(documented.value(c.name).contains(QLatin1Char('`') + p.name + QLatin1Char('`')),
                         qPrintable(QStringLiteral("README: %1 does not name its parameter %2").arg(c.name, p.name)));
        }
    }

    void pythonClientCallsEveryCommand()
    {
        const QString client = sourceFile(QStringLiteral("clients/python/korvel_control.py"));
        QVERIFY2(!client.isEmpty(), "clients/python/korvel_control.py not found");
        QSet<QString> called;
        // Counts only calls whose first argument is a double-quoted lower-case literal. A name
        // passed in a variable is not seen.
        static const QRegularExpression call(QStringLiteral("self\\.call\\(\"([a-z]+)\""));
        for (auto it = call.globalMatch(client); it.hasNext();)
            called.insert(it.next().captured(1));
        QCOMPARE(called, registered());
    }
};

QTEST_MAIN(TestRemoteCommands)
#include "tst_remotecommands.moc"
