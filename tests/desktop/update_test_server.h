// A small HTTP server on 127.0.0.1 that answers canned responses, for the update tests.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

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
        for (const QPointer<QTcpSocket>& socket : m_sockets)
            delete socket.data();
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
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_pending.remove(socket);
        const QString target = QString::fromLatin1(requestLine.value(1));
        requests.append(target);
        const CannedResponse response =
            m_routes.value(target.left(target.indexOf(u'?')), CannedResponse{404, "<html>Not Found</html>"});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Canned\r\nContent-Length: "
                          + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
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

}  // namespace testutil
