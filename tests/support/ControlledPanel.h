/*
 * Builds a panel like the other tests, then wraps its form in a RemoteOperator and serves that
 * through a ControlServer listening on a socket in a temporary directory. client() opens a fresh
 * connection for each caller. The free helpers pick the error code, the result or terminal text
 * out of what comes back.
 */
#pragma once
// A started panel on a simulated laser with its control socket, and the helpers that read
// replies, for the tests of the control socket.
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "ControlClient.h"
#include "PanelFixture.h"
#include "remote/ControlServer.h"
#include "controller/MainForm.h"
#include "controller/RemoteOperator.h"
#include "ui/TerminalList.h"

// Polls run when the test says so, task runs on their own.
struct ControlledPanel {
    // allowEmission is handed to the ControlServer unchanged.
    explicit ControlledPanel(bool allowEmission = false, const sim::SimConfig &config = sim::SimConfig(),
                             const QStringList &args = QStringList())
    {
        fx.addLaser(3, config);
        fx.start(PanelFixture::withoutTimedPolls(args));
        remote = std::make_unique<RemoteOperator>(fx.form());
        server = std::make_unique<ControlServer>(*remote, allowEmission);
        QString problem;
        // A failed listen stops the whole test run, with the reason.
        if (!server->listen(path(), &problem))
            qFatal("control socket: %s", qPrintable(problem));
    }
    // The socket lies inside the temporary directory, so each panel has its own path.
    QString path() const { return dir.filePath(QStringLiteral("panel.sock")); }
    std::unique_ptr<ControlClient> client()
    {
        auto c = std::make_unique<ControlClient>();
        if (!c->connectTo(path()))
            qFatal("no connection to the control socket");
        return c;
    }
    sim::SimServer &laser() { return fx.laser(); }

    // Members are destroyed in reverse order: server, then remote, then the panel, then the
    // directory.
    QTemporaryDir dir;
    PanelFixture fx;
    std::unique_ptr<RemoteOperator> remote;
    std::unique_ptr<ControlServer> server;
};

inline QJsonObject params(std::initializer_list<QPair<QString, QJsonValue>> values)
{
    QJsonObject o;
    // A repeated key keeps its last value.
    for (const auto &v : values)
        o.insert(v.first, v.second);
    return o;
}

inline QString errorCode(const QJsonObject &reply)
{
    // Gives an empty string when the reply has no error object.
    return reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString();
}

inline QJsonObject resultOf(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("result")).toObject();
}

inline bool terminalShows(TMainForm &form, const QString &text)
{
    // Matches a part of the line, so the time stamp does not get in the way.
    for (int i = 0; i < form.ResponseList->lineCount(); ++i) {
        if (form.ResponseList->lineText(i).contains(text))
            return true;
    }
    return false;
}
