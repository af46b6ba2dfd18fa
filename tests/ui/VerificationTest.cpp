// The verification page, with the platform's own browser in it. The browser must be set up before the application.

#include "Screens.h"

#include "ui/payment/VerificationViewController.h"

#include <QGuiApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtWebView>

using namespace Qt::StringLiterals;

namespace kelpay {

namespace {

/// A merchant's site on the loopback interface, which notes what it is asked for and gives a cookie to everybody.
class Site : public QTcpServer
{
public:
    Site()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(*socket); });
        });
    }

    QString url(const QString &host, const QString &path) const
    {
        return u"http://%1:%2/%3"_s.arg(host).arg(serverPort()).arg(path);
    }
    QByteArrayList requests(const QByteArray &path) const
    {
        QByteArrayList found;
        for (const QByteArray &request : m_requests) {
            if (request.startsWith("GET /" + path + ' '))
                found << request;
        }
        return found;
    }

    QByteArray page = "<p>merchant</p>";

private:
    void answer(QTcpSocket &socket)
    {
        m_requests << socket.readAll();
        socket.write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nSet-Cookie: visitor=17; Path=/; Max-Age=9999\r\n"
                     "Connection: close\r\nContent-Length: " +
                     QByteArray::number(page.size()) + "\r\n\r\n" + page);
        socket.disconnectFromHost();
    }

    QByteArrayList m_requests;
};

class VerificationTest : public ScreenTest
{
protected:
    void openPage(const QString &path)
    {
        storeToken({{u"vu"_s, site.url(u"127.0.0.1"_s, path)}});
        presentPayment();
        click(u"verifyButton"_s);
        EXPECT_FALSE(item(u"verificationFault"_s));
        EXPECT_TRUE(waitFor([&] { return !site.requests(path.toLatin1()).isEmpty(); }, 20'000));
        settle(1000);
    }
    void closePage()
    {
        click(u"backButton"_s);
        click(u"cancelButton"_s);
        settle(600);
    }

    Site site;
};

TEST_F(VerificationTest, dropsCookiesWhenThePageCloses)
{
    openPage(u"first"_s);
    // The browser keeps them while the page is open, or this test would show nothing.
    site.page = "<script>fetch('/within')</script>";
    closePage();
    openPage(u"second"_s);
    ASSERT_TRUE(waitFor([&] { return !site.requests("within").isEmpty(); }));
    EXPECT_TRUE(site.requests("within")[0].contains("visitor=17"));
    EXPECT_FALSE(site.requests("second")[0].contains("visitor=17"));
    closePage();
}

TEST_F(VerificationTest, goesNowhereElse)
{
    // Another name of this machine, but not one that stands for it.
    const QString away = site.url(u"shop.localhost"_s, u"away"_s);
    site.page = "<script>setTimeout(() => location.href = '" + away.toLatin1() + "', 3000)</script>";
    openPage(u"start"_s);
    EXPECT_TRUE(waitFor([this] { return item(u"verificationFault"_s) != nullptr; }, 10'000));
    EXPECT_FALSE(item(u"verificationPage"_s)->property("item").value<QObject *>());
    closePage();
}

TEST_F(VerificationTest, saysWhosePageItIs)
{
    const QString away = site.url(u"localhost"_s, u"away"_s);
    site.page = "<script>setTimeout(() => location.href = '" + away.toLatin1() + "', 2000)</script>";
    openPage(u"start"_s);
    auto *const shown = item(u"verificationHost"_s);
    ASSERT_TRUE(shown);
    const auto shows = [&](const QString &host) {
        return waitFor([&] { return shown->property("text").toString() == u'\u2066' + host + u'\u2069'; }, 10'000);
    };
    EXPECT_TRUE(shows(u"127.0.0.1"_s));
    EXPECT_TRUE(shows(u"localhost"_s));
    EXPECT_FALSE(shown->property("truncated").toBool());

    auto *const page = qobject_cast<VerificationViewController *>(
        shown->parentItem()->parentItem()->property("controller").value<QObject *>());
    ASSERT_TRUE(page);
    const struct
    {
        QString address;
        QString host;
    } rows[] = {

        {u"https://b\u0430nk.example/"_s, u"xn--bnk-6cd.example"_s},
        {u"https://bank.ir:443@evil.example/bank.ir"_s, u"evil.example"_s},
        {u"http://bank.example/"_s, QString()},
        {u"https://%1evil.example/"_s.arg(u"bank.ir."_s.repeated(20)), u"bank.ir."_s.repeated(20) + u"evil.example"_s},
    };
    for (const auto &[address, host] : rows) {
        page->follow(QUrl(u"https://between.example/"_s));
        EXPECT_EQ(page->host(), QString()) << "the former page's, while it gives way";
        page->arrive(QUrl(address));
        EXPECT_EQ(page->host(), host) << address.toStdString();
    }
    EXPECT_TRUE(shown->property("truncated").toBool());
    EXPECT_EQ(shown->property("elide").toInt(), Qt::ElideLeft);
    closePage();
}

} // namespace
} // namespace kelpay

int main(int argc, char **argv)
{
    QtWebView::initialize();
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"verification_test"_s);
    QCoreApplication::setOrganizationDomain(u"test.kelpay.example"_s);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
