// What the update tests share: a small HTTP server on 127.0.0.1 that answers canned responses,
// and a private temporary folder with the update settings and a fresh error log.
#pragma once

#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "frame/Corvale4App.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicFiles.h"
#include "engine/NPublicLog.h"
#include "TestUtil.h"

namespace testutil {

struct CannedResponse {
    int status = 200;
    QByteArray body;
    // Sends the headers and the first half of the body, then nothing more.
    bool stall = false;
};

class TestHttpServer {
public:
    TestHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    ~TestHttpServer()
    {
        for (const QPointer<QTcpSocket>& socket : m_sockets) delete socket.data();
    }

    // "http://127.0.0.1:<port>/"
    QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

    // The response for a path (without its query); other paths get 404.
    void Set(const QString& path, CannedResponse response) { m_routes.insert(path, std::move(response)); }
    // Forgets the responses and the requests.
    void Clear()
    {
        m_routes.clear();
        requests.clear();
    }

    // Request targets in the order they came, as sent ("/update.php?pd=...").
    QStringList requests;

private:
    void Serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_pending[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_pending.remove(socket);
        const QString target = QString::fromLatin1(requestLine.value(1));
        requests.append(target);
        const CannedResponse response =
            m_routes.value(target.left(target.indexOf(u'?')), CannedResponse{404, "<html>Not Found</html>"});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) +
                          " Canned\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                          "\r\nConnection: close\r\n\r\n";
        if (response.stall) {
            socket->write(head + response.body.left(response.body.size() / 2));
            return;
        }
        socket->write(head + response.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, CannedResponse> m_routes;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<QPointer<QTcpSocket>> m_sockets;
};

// For its life: TMPDIR is a private folder, the error log starts empty, and the update settings
// written through it are removed afterwards.
class UpdateTestEnvironment {
public:
    UpdateTestEnvironment() : m_oldTmp(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        CCorvale4App::SetRegistryKey(u"Ombrelin"_qs);
        QDir().mkpath(NPublic::GetDataFolder());
        NPublic::DeleteFileIfExists(NPublic::GetErrorLogPath());
    }
    ~UpdateTestEnvironment()
    {
        QSettings().remove(u"Workspace"_qs);
        qputenv("TMPDIR", m_oldTmp);
    }
    UpdateTestEnvironment(const UpdateTestEnvironment&) = delete;
    UpdateTestEnvironment& operator=(const UpdateTestEnvironment&) = delete;

    bool IsValid() const { return m_temp.isValid(); }
    QString Temp(const QString& name) const { return m_temp.filePath(name); }
    QStringList TempFiles() const { return QDir(m_temp.path()).entryList(QDir::Files); }

    void Set(const QString& entry, const QString& value)
    {
        QSettings settings;
        settings.beginGroup(u"Workspace"_qs);
        settings.setValue(entry, value);
    }
    // Setup programs are checked against the test CA and its publisher of tests/data/update.
    void TrustTestPublisher()
    {
        Set(u"Update Certificate"_qs, DataFile(u"ca.pem"_qs));
        Set(u"Update Publisher"_qs, u"Corvale Test Publisher"_qs);
    }
    static QString DataFile(const QString& name) { return QStringLiteral(CORVALE_TEST_DATA "/update/") + name; }

    static QStringList ErrorLogLines()
    {
        return QString::fromUtf8(ReadFile(NPublic::GetErrorLogPath())).split(u"\r\n"_qs, Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_temp;
    QByteArray m_oldTmp;
};

}  // namespace testutil
