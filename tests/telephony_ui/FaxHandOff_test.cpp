#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include "foundation/MIniFile.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "shell/ADdeBusNames.h"
#include "telephony/ui/AWinFaxLink.h"
#include "tests/support/SessionBus.h"
#include "tests/telephony_ui/TelephonyTestSupport.h"

namespace {

// A fax program as far as the hand-off sees it: it serves the service "FAXMNG", topic
// "CONTROL", answers its status and takes GoIdle / GoActive.
class FaxStandIn : public QDBusVirtualObject {
public:
    explicit FaxStandIn(const QDBusConnection& bus) : m_bus(bus) {}
    QString status = QStringLiteral("IDLE\r\n");
    bool acceptIdle = true;
    bool answerStatus = true;
    QStringList heard;

    QString introspect(const QString&) const override { return {}; }
    // The log is written before the reply, so a request left unanswered is still recorded. An
    // entry is the member plus its first argument, as in "Request Status". Returning true tells Qt
    // that the message was handled, so it sends no error of its own.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QString argument = message.arguments().isEmpty() ? QString() : message.arguments().at(0).toString();
        heard << (argument.isEmpty() ? member : member + QLatin1Char(' ') + argument);
        QDBusMessage reply;
        if (member == QLatin1String("Request")) {
            if (!answerStatus) return true;  // never answers
            reply = message.createReply(QVariantList{true, status});
        } else if (member == QLatin1String("Execute")) {
            // GoIdle alone can be refused; GoActive is granted whatever acceptIdle says.
            reply = message.createReply(QVariant(argument == QLatin1String("GoIdle") ? acceptIdle : true));
        } else {
            reply = message.createReply();
        }
        connection.send(reply);
        return true;
    }

private:
    QDBusConnection m_bus;
};

class FaxHandOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << error;
        LocateIniFiles();
        // With no WinFax key left by an earlier test, Start goes by its default, which is to ask
        // the fax program.
        theIniFile.DeleteSection("Modem Settings");
    }
    // The object is registered before the service name, so a client that sees the name finds
    // CONTROL ready to answer.
    void Serve() {
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fax-stand-in"));
        ASSERT_TRUE(bus->isConnected());
        fax = std::make_unique<FaxStandIn>(*bus);
        ASSERT_TRUE(bus->registerVirtualObject(QString::fromStdString(DdeObjectPath("CONTROL")), fax.get()));
        ASSERT_TRUE(bus->registerService(QString::fromStdString(DdeBusName("FAXMNG"))));
    }
    void TearDown() override {
        if (bus) {
            bus->unregisterService(QString::fromStdString(DdeBusName("FAXMNG")));
            bus->unregisterObject(QString::fromStdString(DdeObjectPath("CONTROL")));
            QDBusConnection::disconnectFromBus("fax-stand-in");
        }
    }
    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<FaxStandIn> fax;
};

TEST_F(FaxHandOffTest, NoFaxProgramOrTheHandOffSwitchedOffLetsThePortBeUsed) {
    AWinFaxLink none;
    EXPECT_TRUE(none.Start(theIniFile));
    Serve();
    // BUSY would make Start fail if it were asked, so success below shows that the setting skipped
    // the question.
    fax->status = QStringLiteral("BUSY");
    theIniFile.WriteString("Modem Settings", "WinFax", "No");
    {
        AWinFaxLink off;
        EXPECT_TRUE(off.Start(theIniFile));
    }
    // The condition stays false, so events are pumped for the full 100 ms and a message on its way
    // would reach the log.
    teltest::PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(fax->heard.isEmpty());
}

TEST_F(FaxHandOffTest, TheFaxProgramsAnswersDecide) {
    struct Case {
        const char* status;
        bool acceptIdle;
        bool usable;
        QStringList heard;
    };
    // ACTIVE is usable if GoIdle is accepted, and GoActive is then sent before Terminate; after a
    // refusal there is no GoActive. The lower-case "idle" counts as neither IDLE nor ACTIVE and is
    // turned down with no attempt at GoIdle.
    const Case cases[] = {
        {"IDLE\r\n", true, true, {"Initiate", "Request Status", "Terminate"}},
        {"idle", true, false, {"Initiate", "Request Status", "Terminate"}},
        {"BUSY", true, false, {"Initiate", "Request Status", "Terminate"}},
        {"ACTIVE", true, true, {"Initiate", "Request Status", "Execute GoIdle", "Execute GoActive", "Terminate"}},
        {"ACTIVE", false, false, {"Initiate", "Request Status", "Execute GoIdle", "Terminate"}},
    };
    Serve();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.acceptIdle ? "" : " refusing"));
        fax->heard.clear();
        fax->status = QString::fromLatin1(c.status);
        fax->acceptIdle = c.acceptIdle;
        MScriptedPrompt prompt;
        if (QString::fromLatin1(c.status) == QLatin1String("BUSY")) prompt.QueueAnswer(IDOK);
        {
            // This scope ends the link before the log is compared, since each expected list closes
            // with Terminate.
            AWinFaxLink link;
            EXPECT_EQ(link.Start(theIniFile), c.usable);
        }
        // Waiting for at least the expected number lets late messages arrive, and a surplus then
        // shows in the comparison.
        EXPECT_TRUE(teltest::PumpUntil([&] { return fax->heard.size() >= c.heard.size(); }, 2000));
        EXPECT_EQ(fax->heard, c.heard);
        EXPECT_EQ(prompt.Texts().size(), prompt.Requests().size());
        if (QString::fromLatin1(c.status) == QLatin1String("BUSY")) {
            ASSERT_EQ(prompt.Texts().size(), 1u);
            EXPECT_EQ(prompt.Texts()[0], MString(IDS_FAX_BUSY).ToStdString());
        }
    }
}

TEST_F(FaxHandOffTest, ASilentFaxProgramFailsWithinTheLimit) {
    Serve();
    // Initiate is still answered, so it is the wait for the status that runs out.
    fax->answerStatus = false;
    QElapsedTimer clock;
    clock.start();
    AWinFaxLink link;
    EXPECT_FALSE(link.Start(theIniFile));
    // The extra second leaves room for the exchange around that wait.
    EXPECT_LT(clock.elapsed(), AWinFaxLink::kAnswerLimitMs + 1000);
}

}  // namespace
