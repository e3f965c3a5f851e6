// orlotvn-dde: holds one DDE conversation with the running ORLO Telvan program over the
// session bus, sends it a sequence of execute commands and request items, prints the answers
// of the requests and says by its exit status how the conversation went.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "shell/ADdeBusNames.h"
#include "shell/ADdeServer.h"

namespace {

// Exit statuses.
constexpr int kOk = 0;
// This and the other failure statuses must stay nonzero and kOk zero, because callers write "if
// (int status = ...)" and take any nonzero value as a failure. The numbers are also spelled out in
// the PrintHelp text, so change both together.
constexpr int kNegative = 1;
constexpr int kNoAnswer = 2;
constexpr int kNoServer = 3;
constexpr int kBusy = 4;
constexpr int kBusFailure = 5;
constexpr int kUsage = 64;

void PrintHelp() {
    std::printf(
        "Usage: orlotvn-dde [OPTION]... [COMMAND]...\n"
        "\n"
        "Holds one DDE conversation with the running orlotvn program on the session bus and\n"
        "sends it the COMMANDs in order: execute commands such as \"[OPEN(/home/me/work.db)]\"\n"
        "or \"[MOVENEXT(]\", and request items such as \"[GETCOUNT(ALL)]\" or \"[GETVERSION\",\n"
        "whose answers are printed, one per line. A COMMAND that begins with a request keyword\n"
        "is a request, any other an execute; -x and -r say it explicitly. Without COMMANDs\n"
        "they are read from standard input, one a line (\"execute TEXT\" or \"request TEXT\"\n"
        "also accepted; empty lines and lines starting with # are skipped).\n"
        "\n"
        "  -x, --execute TEXT   send TEXT as an execute command\n"
        "  -r, --request TEXT   send TEXT as a request item\n"
        "  -t, --topic TOPIC    the conversation's topic (default ORLOTVN; DIAL, or the\n"
        "                       topic the program was given with -T)\n"
        "  -s, --service NAME   the DDE service (default ORLOTVN)\n"
        "      --timeout SECS   longest wait for one answer (default: no limit, since a\n"
        "                       command may wait for a dialog in the program)\n"
        "  -k, --keep-going     go on after a negative acknowledgement or a missing answer\n"
        "      --version        print the version and exit\n"
        "      --help           print this help and exit\n"
        "\n"
        "On the bus the service ORLOTVN is the name org.orlotvn.dde.ORLOTVN and a topic is\n"
        "the object /org/orlotvn/dde/TOPIC (letters upper-cased, other characters written\n"
        "_XX in hexadecimal); the interface org.orlotvn.Dde has the methods Initiate(),\n"
        "Execute(s) -> b, Request(s) -> (b, s) and Terminate(). The conversation belongs to\n"
        "this program's bus connection and ends when it terminates or leaves the bus.\n"
        "\n"
        "Exit status: 0 all commands acknowledged and all requests answered, 1 a negative\n"
        "acknowledgement (or a program of another account, which serves its own only),\n"
        "2 a request without an answer, 3 no server, 4 the server is busy with another\n"
        "client, 5 the bus failed (no session bus, time-out, server gone), 64 wrong usage.\n");
}

// Steps are built with brace lists such as {true, "[GETVERSION"}, so the order of the two fields
// matters.
struct Step {
    bool request = false;
    std::string text;
};

// A line of standard input as a step; false for a line to skip.
bool ParseLine(std::string line, Step& step) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Only leading blanks are dropped. Trailing spaces stay part of the text that is sent. A line
    // of nothing but blanks is skipped like an empty one.
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') return false;
    line.erase(0, start);
    // The words include their space, so "request [GETCOUNT(ALL)]" gives a request with the text
    // "[GETCOUNT(ALL)]", while a bare "request" matches neither word and falls through to the
    // keyword test. An explicit word overrides that test.
    for (const char* word : {"execute ", "request "}) {
        if (line.rfind(word, 0) == 0) {
            step.request = word[0] == 'r';
            step.text = line.substr(std::strlen(word));
            return true;
        }
    }
    step.request = IsDdeRequestItem(line);
    step.text = line;
    return true;
}

// One conversation from the client's side. Initiate must succeed before Run is used, and Terminate
// comes last. The server ties the conversation to the bus connection, so every call has to go
// through the same m_bus; copies of a QDBusConnection share one connection, which makes storing it
// by value fine.
class Client {
public:
    Client(QDBusConnection bus, const std::string& service, const std::string& topic, int timeout)
        : m_bus(bus),
          m_service(QString::fromStdString(DdeBusName(service))),
          m_path(QString::fromStdString(DdeObjectPath(topic))),
          m_timeout(timeout) {}

    // The status of a failed call; kOk when the reply came.
    int Check(const QDBusMessage& reply, const std::string& what) {
        if (reply.type() == QDBusMessage::ReplyMessage) return kOk;
        const QString name = reply.errorName();
        // Any error not named below counts as a bus failure, including the one QtDBus reports when
        // the wait for a reply runs out.
        int status = kBusFailure;
        if (name == QLatin1String(kDdeErrorBusy)) {
            status = kBusy;
        } else if (name == QLatin1String(kDdeErrorAccessDenied)) {
            // The program runs as another account and serves its own only.
            status = kNegative;
        } else if (name == QLatin1String(kDdeErrorUnknownTopic) ||
                   name == QLatin1String(kDdeErrorNoConversation) ||
                   name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                   name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            // A missing service, an unknown topic and a lost conversation share one status: in
            // each case there is nothing at the other end to talk to.
            status = kNoServer;
        }
        // Diagnostics go to stderr, so a script reading stdout finds only the answers there.
        std::fprintf(stderr, "orlotvn-dde: %s: %s\n", what.c_str(),
                     reply.errorMessage().toLocal8Bit().constData());
        return status;
    }

    QDBusMessage Call(const char* method, const QList<QVariant>& args = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path,
                                                           QLatin1String(kDdeInterface),
                                                           QLatin1String(method));
        call.setArguments(args);
        // Blocks until the reply, an error or m_timeout milliseconds. Failures come back as a
        // message too, which is why results that matter are passed through Check.
        return m_bus.call(call, QDBus::Block, m_timeout);
    }

    int Initiate() { return Check(Call("Initiate"), "no conversation"); }

    int Run(const Step& step) {
        const QString text = QString::fromStdString(step.text);
        if (!step.request) {
            const QDBusMessage reply = Call("Execute", {text});
            if (int status = Check(reply, step.text)) return status;
            // value(0) on an empty argument list gives an invalid QVariant, which converts to
            // false, so a reply without its flag counts as a negative acknowledgement.
            if (reply.arguments().value(0).toBool()) return kOk;
            std::fprintf(stderr, "orlotvn-dde: negative acknowledgement: %s\n", step.text.c_str());
            return kNegative;
        }
        const QDBusMessage reply = Call("Request", {text});
        if (int status = Check(reply, step.text)) return status;
        const QList<QVariant> answer = reply.arguments();
        // The size test guards the indexing of both elements. A true flag with an empty string is
        // still an answer and prints a blank line.
        if (answer.size() < 2 || !answer[0].toBool()) {
            std::fprintf(stderr, "orlotvn-dde: no answer: %s\n", step.text.c_str());
            return kNoAnswer;
        }
        const QByteArray bytes = answer[1].toString().toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fputc('\n', stdout);
        // Stdout is normally block-buffered when it is a pipe. Without the flush, a script waiting
        // for this answer before sending its next command would wait forever.
        std::fflush(stdout);
        return kOk;
    }

    // Ends the conversation; the program may close right after it (an "[EXIT(" client).
    void Terminate() { Call("Terminate"); }

private:
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    int m_timeout;
};

}  // namespace

int main(int argc, char** argv) {
    std::string topic = ADdeServer::kTopicName;
    std::string service = ADdeServer::kServiceName;
    int timeout = INT_MAX;  // no limit
    bool keepGoing = false;
    std::vector<Step> steps;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and advances i, which is captured by
        // reference, so the loop skips it. The value is taken even if it starts with a dash: "-x
        // --help" sends "--help".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orlotvn-dde: %s needs a value\n", arg.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return kOk;
        } else if (arg == "--version") {
            std::printf("orlotvn-dde %s\n", ORLOTVN_VERSION);
            return kOk;
        } else if (arg == "-x" || arg == "--execute" || arg == "-r" || arg == "--request") {
            if (!value(v)) return kUsage;
            steps.push_back({arg == "-r" || arg == "--request", v});
        } else if (arg == "-t" || arg == "--topic") {
            if (!value(topic)) return kUsage;
        } else if (arg == "-s" || arg == "--service") {
            if (!value(service)) return kUsage;
        } else if (arg == "--timeout") {
            if (!value(v)) return kUsage;
            char* end = nullptr;
            const double seconds = std::strtod(v.c_str(), &end);
            // Rejects trailing text such as "5s", and zero, negative and NaN values. An empty
            // string parses as 0 and is refused as well.
            if (!end || *end || !(seconds > 0)) {
                std::fprintf(stderr, "orlotvn-dde: --timeout needs a number of seconds above 0\n");
                return kUsage;
            }
            // Seconds become milliseconds, so 1.5 gives 1500. The comparison is made in double
            // before the cast, since converting a value too large for int is undefined; such
            // values become INT_MAX, meaning no limit.
            timeout = seconds * 1000 >= INT_MAX ? INT_MAX : static_cast<int>(seconds * 1000);
        } else if (arg == "-k" || arg == "--keep-going") {
            keepGoing = true;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "orlotvn-dde: unknown option %s (see --help)\n", arg.c_str());
            return kUsage;
        } else if (arg != "-") {
            // A lone "-" is accepted but adds no step, so on its own it leaves the list empty and
            // standard input is read. Text beginning with a dash has to be sent with -x or -r.
            steps.push_back({IsDdeRequestItem(arg), arg});
        }
    }
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "orlotvn-dde: no session bus: %s\n",
                     bus.lastError().message().toLocal8Bit().constData());
        return kBusFailure;
    }
    const QString name = QString::fromStdString(DdeBusName(service));
    // Asked before the first call so that a missing program gets a clear message. If the query
    // itself fails, value() is false and the result is also kNoServer.
    if (!bus.interface() || !bus.interface()->isServiceRegistered(name).value()) {
        std::fprintf(stderr, "orlotvn-dde: no server: nothing serves %s on the session bus\n",
                     name.toLocal8Bit().constData());
        return kNoServer;
    }
    Client client(bus, service, topic, timeout);
    // Without a conversation there is nothing to terminate, so a failure returns at once.
    if (int status = client.Initiate()) return status;
    int result = kOk;
    // A refused command lets the sequence go on only when asked; a broken conversation never.
    auto run = [&](const Step& step) {
        const int status = client.Run(step);
        // The first failure decides the exit status: with -k, a negative acknowledgement followed
        // by a missing answer exits with 1, not 2.
        if (status != kOk && result == kOk) result = status;
        return status == kOk || (keepGoing && (status == kNegative || status == kNoAnswer));
    };
    if (!steps.empty()) {
        for (const Step& step : steps) {
            if (!run(step)) break;
        }
    } else {
        // Standard input is served line by line as it comes, so a script can read an answer
        // before it writes its next command.
        std::string line;
        while (std::getline(std::cin, line)) {
            Step step;
            // A skipped line short-circuits the test, so it neither runs nor ends the loop.
            if (ParseLine(line, step) && !run(step)) break;
        }
    }
    // After these three results no closing call is made, as it would probably fail or wait out the
    // timeout again. The conversation ends anyway when this process leaves the bus.
    if (result != kBusFailure && result != kNoServer && result != kBusy) client.Terminate();
    return result;
}
