/*
 * Tests of the serial port inventory and of the program's print-and-end options.
 * SerialDevice::usbDescription is checked against a fake sysfs tree and device folder built in a
 * temporary directory. PortInventory's table, latency-timer warning and permission advice are
 * checked against hand-made PortEntry values, and PortInventory::list against simulated lasers in
 * the port folder set with PortNames::setPortDir. That folder is a global setting that
 * accessOfEachPort resets when it finishes. The options are checked by running the program named
 * in KORVEL_PANEL as a child process with the display variables removed.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "NoPermission.h"
#include "SimFixture.h"
#include "serial/PortInventory.h"
#include "serial/PortNames.h"

// What "--list-ports" reports about each port, and the program's print-and-end options, which
// must work on a machine without a screen.
class TestPortListing : public QObject {
    Q_OBJECT

    // A device tree as the kernel shows it: the tty class entry links into the device folders.
    static void addTty(const QString &sys, const QString &name, const QString &deviceFolder,
                       const QMap<QString, QString> &attributes, const QString &attributeFolder)
    {
        // The class entry's "device" link points at the device folder, as in sysfs. Each attribute
        // becomes a one-line file with a trailing newline, the way sysfs shows values. On a second
        // call for the same name, QFile::link leaves the existing link alone, so the call only
        // adds attributes.
        QDir().mkpath(sys + "/" + deviceFolder);
        QDir().mkpath(sys + "/class/tty/" + name);
        QFile::link(sys + "/" + deviceFolder, sys + "/class/tty/" + name + "/device");
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
            QFile f(sys + "/" + attributeFolder + "/" + it.key());
            // A failure here ends only this helper; the calling test continues.
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(it.value().toUtf8() + "\n");
        }
    }

    static QProcessEnvironment withoutScreen()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these variables the child process finds no display, as on a machine without a
        // screen.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        return env;
    }

private slots:
    void usbDescription_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // vendor:product maker|product|serial|latency timer
        // A latency of -1 means the port has no latency setting; empty fields show attributes that
        // were not found.
        QTest::newRow("usb adapter") << "ttyUSB0"
                                     << "0403:6001 FTDI|FT232R USB UART|A50285BI|16";
        QTest::newRow("usb adapter without serial or latency timer") << "ttyACM0"
                                                                     << "2341:0043 Arduino (www.arduino.cc)|||-1";
        QTest::newRow("on-board port, no usb attributes") << "ttyS0"
                                                          << ": |||-1";
        QTest::newRow("not in the device tree") << "ttyUSB7"
                                                << ": |||-1";
    }
    void usbDescription()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString sys = dir.filePath("sys");
        // The USB attributes sit two folders above the tty device, on the USB device itself, and
        // have to be found by walking up from it.
        addTty(sys, "ttyUSB0", "devices/pci0000:00/usb1/1-2/1-2:1.0/ttyUSB0",
               {{"idVendor", "0403"},
                {"idProduct", "6001"},
                {"manufacturer", "FTDI"},
                {"product", "FT232R USB UART"},
                {"serial", "A50285BI"}},
               "devices/pci0000:00/usb1/1-2");
        // The FTDI driver's setting sits on the port's own device, below the USB device.
        addTty(sys, "ttyUSB0", "devices/pci0000:00/usb1/1-2/1-2:1.0/ttyUSB0", {{"latency_timer", "16"}},
               "devices/pci0000:00/usb1/1-2/1-2:1.0/ttyUSB0");
        // Here the device link points at the interface folder, and the attributes sit on its
        // parent; this port has no serial or latency file.
        addTty(sys, "ttyACM0", "devices/pci0000:00/usb1/1-3/1-3:1.0",
               {{"idVendor", "2341"}, {"idProduct", "0043"}, {"manufacturer", "Arduino (www.arduino.cc)"}},
               "devices/pci0000:00/usb1/1-3");
        // A platform port whose folder has no USB attributes gives all fields empty.
        addTty(sys, "ttyS0", "devices/platform/serial8250/ttyS0", {{"type", "4"}}, "devices/platform/serial8250");
        QDir().mkpath(dir.filePath("dev"));
        // An empty regular file stands for the device node under the requested name; ttyUSB7 has
        // no class entry, so nothing about it is found.
        QFile node(dir.filePath("dev/" + name));
        QVERIFY(node.open(QIODevice::WriteOnly));
        // A port folder's link to the device is followed to the device's own name.
        QVERIFY(QFile::link(node.fileName(), dir.filePath("COM1")));

        // The sysfs root is passed in, so the lookup reads only the fake tree.
        const SerialDevice::UsbDescription usb = SerialDevice::usbDescription(dir.filePath("COM1"), sys);
        QCOMPARE(QString("%1:%2 %3|%4|%5|%6")
                     .arg(usb.vendorId, usb.productId, usb.maker, usb.product, usb.serial)
                     .arg(usb.latencyTimerMs),
                 expected);
    }

    // An adapter that holds replies longer than 2 ms is named with the remedy; a quick one or a
    // port without the setting is not.
    void latencyTimerWarning_data()
    {
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<bool>("warned");
        // The threshold lies between 2 and 3 ms: 3 and 16 warn, 2, 1 and a missing setting (-1) do
        // not.
        QTest::newRow("FTDI default") << 16 << true;
        QTest::newRow("3 ms") << 3 << true;
        QTest::newRow("2 ms") << 2 << false;
        QTest::newRow("1 ms") << 1 << false;
        QTest::newRow("no such setting") << -1 << false;
    }
    void latencyTimerWarning()
    {
        QFETCH(int, latencyMs);
        QFETCH(bool, warned);
        PortEntry e;
        e.number = 1;
        e.device = "/dev/ttyUSB0";
        e.usb.latencyTimerMs = latencyMs;
        e.access = SerialDevice::Access::Ok;
        const QString table = PortInventory::table({e});
        const QStringList lines = table.split('\n', Qt::SkipEmptyParts);
        // Header line and port line, plus one warning line when the adapter is slow.
        QCOMPARE(lines.size(), warned ? 3 : 2);
        if (latencyMs >= 0)
            QVERIFY2(lines.at(1).contains(QString(" %1 ms ").arg(latencyMs)), qPrintable(table));
        if (warned)
            QVERIFY2(lines.at(2).startsWith(
                         QString("/dev/ttyUSB0 (COM1): the adapter holds each reply up to %1 ms").arg(latencyMs)) &&
                         lines.at(2).contains("echo 1 | sudo tee /sys/class/tty/ttyUSB0/device/latency_timer"),
                     qPrintable(table));
    }

    // Joining dialout is advised for the devices that group owns, and only for them.
    void permissionAdviceFollowsTheGroup_data()
    {
        QTest::addColumn<QStringList>("groups");   // of COM1, COM2, ...
        QTest::addColumn<QStringList>("expected"); // one pattern per paragraph
        QTest::newRow("dialout") << QStringList{"dialout"}
                                 << QStringList{"^This user may not open /dev/ttyUSB1 \\(COM1\\)\\.\\n\\rAdd the user "
                                                "to the dialout group \\(sudo usermod -aG dialout \\$USER\\)"};
        QTest::newRow("another group") << QStringList{"plugdev"}
                                       << QStringList{"^This user may not open /dev/ttyUSB1 \\(COM1\\), which belongs "
                                                      "to the group plugdev\\.\\n\\rThe dialout group would not "
                                                      "help"};
        // With three devices, COM1 and COM3 belonging to dialout share one paragraph and COM2 of
        // root gets its own. The advice to use usermod still appears only once.
        QTest::newRow("both") << QStringList{"dialout", "root", "dialout"}
                              << QStringList{"^This user may not open /dev/ttyUSB1 \\(COM1\\), /dev/ttyUSB3 "
                                             "\\(COM3\\)\\.\\n\\rAdd the user",
                                             "^This user may not open /dev/ttyUSB2 \\(COM2\\), which belongs to "
                                             "the group root\\."};
    }
    void permissionAdviceFollowsTheGroup()
    {
        QFETCH(QStringList, groups);
        QFETCH(QStringList, expected);
        QList<PortEntry> refused;
        for (int i = 0; i < groups.size(); ++i) {
            PortEntry e;
            e.number = i + 1;
            e.device = QString("/dev/ttyUSB%1").arg(i + 1);
            e.group = groups.at(i);
            refused << e;
        }
        const QString advice = PortInventory::noPermissionAdvice(refused);
        // Paragraphs are split at "\n\r" only where the next paragraph begins with "This user", so
        // line breaks inside a paragraph do not split it.
        const QStringList paragraphs = advice.split(QRegularExpression("\\n\\r(?=This user)"));
        QCOMPARE(paragraphs.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(QRegularExpression(expected.at(i)).match(paragraphs.at(i)).hasMatch(), qPrintable(advice));
        QCOMPARE(advice.count("usermod"), groups.contains("dialout") ? 1 : 0);
    }

    void accessOfEachPort()
    {
        SimFixture fx;
        fx.addLaser(1);
        fx.addLaser(3);
        fx.addLaser(4);
        PortNames::setPortDir(fx.portDir());
        // Holding COM3 open makes the inventory report it busy.
        const auto held = SerialDevice::open(fx.portPath(3));
        QVERIFY(held);

        QList<PortEntry> entries = PortInventory::list();
        // Three lasers give three entries in port-number order: COM1, COM3 and COM4.
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).number, 1);
        QCOMPARE(entries.at(0).device, fx.portPath(1));
        QCOMPARE(entries.at(0).access, SerialDevice::Access::Ok);
        QCOMPARE(entries.at(1).access, SerialDevice::Access::Busy);
        QVERIFY(entries.at(0).usb.vendorId.isEmpty());
        // A table row holds the COM name, a device path ending in that name, and the access word.
        QVERIFY(PortInventory::table(entries).contains(QRegularExpression("\\nCOM3 +\\S+COM3 +busy\\n")));

        {
            // Permission on port 4 is denied only inside this block, so the listing must be taken
            // within it.
            NoPermissionScope denied(fx.portPath(4), {fx.portDir()});
            entries = PortInventory::list();
        }
        QCOMPARE(entries.at(2).number, 4);
        QCOMPARE(entries.at(2).access, SerialDevice::Access::NoPermission);
        const QString table = PortInventory::table(entries);
        QVERIFY2(table.contains(QRegularExpression("\\nCOM4 +\\S+COM4 +no permission\\n")), qPrintable(table));
        // The inventory names the device's own group: a pseudo-terminal's, which dialout would not open.
        QCOMPARE(entries.at(2).group, QFileInfo(QFileInfo(fx.portPath(4)).canonicalFilePath()).group());
        // A group other than dialout gets the "which belongs to the group" wording.
        QVERIFY2(table.contains("may not open " + fx.portPath(4) + " (COM4), which belongs to the group " +
                                entries.at(2).group),
                 qPrintable(table));
        // Clears the global port folder so later tests use the default again.
        PortNames::setPortDir(QString());
    }

    void withoutAScreen_data()
    {
        QTest::addColumn<QStringList>("args"); // PORTS stands for a folder with a laser on COM3
        QTest::addColumn<QString>("out");      // a pattern for the whole standard output
        QTest::addColumn<QString>("err");      // a pattern for the whole standard error
        // The version text is escaped so its dots match only themselves.
        const QString version = QRegularExpression::escape(QStringLiteral("korvel-panel " KORVEL_VERSION_TEXT "\n"));
        QTest::newRow("help") << QStringList{"--help"}
                              << "^Usage: korvel-panel [^\\0]*--list-ports[^\\0]*--version[^\\0]*--help, -h [^\\0]*$"
                              << "^$";
        QTest::newRow("version") << QStringList{"--version"} << "^" + version + "$"
                                 << "^$";
        // An unknown option gives one warning on standard error, and the program still prints the
        // version and exits with 0.
        QTest::newRow("unknown argument is one warning")
            << QStringList{"--frobnicate", "--version"} << "^" + version + "$"
            << "^korvel-panel: warning: unknown option: --frobnicate \\(ignored\\)\\n$";
        QTest::newRow("ports")
            << QStringList{"--list-ports", "--port-dir", "PORTS"}
            << "^port +device +usb id +maker +product +serial +latency +access\\nCOM3 +\\S+/COM3 +ok\\n$"
            << "^$";
        QTest::newRow("no port") << QStringList{"--list-ports", "--port-dir", "EMPTY"} << "^No serial port found.\\n$"
                                 << "^$";
        // A missing port folder is reported on standard error while the normal "No serial port
        // found." output still appears.
        QTest::newRow("port folder missing")
            << QStringList{"--list-ports", "--port-dir", "/nonexistent/ports"} << "^No serial port found.\\n$"
            << "^korvel-panel: the port folder /nonexistent/ports does not exist; no port will be found\\n$";
    }
    void withoutAScreen()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        QFETCH(QString, err);
        SimFixture fx;
        fx.addLaser(3);
        QTemporaryDir empty;
        // The placeholders are swapped for real folders: one with a simulated laser on COM3, and
        // an empty one.
        args.replaceInStrings(QRegularExpression("^PORTS$"), fx.portDir());
        args.replaceInStrings(QRegularExpression("^EMPTY$"), empty.path());
        QProcess panel;
        panel.setProcessEnvironment(withoutScreen());
        panel.start(qEnvironmentVariable("KORVEL_PANEL"), args);
        // Allows 20 seconds for the child process to finish.
        QVERIFY(panel.waitForFinished(20000));
        QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
        // Every row, including those with warnings, must end normally with exit code 0.
        QCOMPARE(panel.exitCode(), 0);
        const QString stdOut = QString::fromLocal8Bit(panel.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(panel.readAllStandardError());
        QVERIFY2(QRegularExpression(out).match(stdOut).hasMatch(), qPrintable(stdOut));
        QVERIFY2(QRegularExpression(err).match(stdErr).hasMatch(), qPrintable(stdErr));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a core application, so they need no display either.
QTEST_GUILESS_MAIN(TestPortListing)
#include "tst_portlisting.moc"
