#pragma once
// A session manager of the test's own, speaking the X session management protocol (XSMP)
// through libSM and libICE as a desktop's session manager does: programs started with its
// address in SESSION_MANAGER register with it, and the test has it send what a logout sends
// (save-yourself with a save type, shutdown flag and interaction style, leave to interact when
// a client asks for it, shutdown-cancelled when a client cancels, die at the end) and reads
// what the clients answered. It listens on a local socket only (no network transport), and
// takes only local clients. Link SM and ICE.
//
// libICE and libSM are used from the manager's own thread only: the test's calls are handed to
// it and its records read under a lock.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
// The libraries' headers define these words as macros; nothing after them may see them.
#undef Bool
#undef Status
#undef True
#undef False

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Keeps a transport from listening (xtrans, inside libICE): the manager never listens on TCP.
extern "C" int _IceTransNoListen(const char* protocol);

namespace xsmp {

class Manager {
public:
    // What the clients have said so far, counted over all of them.
    struct Record {
        int registered = 0;         // clients registered
        int connected = 0;          // registered and not closed yet
        int saveYourselfSent = 0;   // save-yourself messages sent
        int saveYourselfDone = 0;   // answers to them
        int savedWell = 0;          // of those, with success
        int interactRequests = 0;   // leaves to interact asked for (each one given)
        int interactDone = 0;       // interactions ended
        int cancelledShutdown = 0;  // of those, asking to cancel the shutdown
        std::vector<std::string> errors;
    };

    Manager() {
        // libICE's defaults end the process on a broken or garbled connection: here they only
        // note it, and the connection is dropped.
        IceSetIOErrorHandler([](IceConn) {});
        IceSetErrorHandler([](IceConn, int, int, unsigned long, int, int, IcePointer) {});
        SmsSetErrorHandler([](SmsConn, int, int, unsigned long, int, int, SmPointer) {});
        for (const char* transport : {"tcp", "inet", "inet6"}) _IceTransNoListen(transport);
        char error[256] = {};
        if (!SmsInitialize("orlotvn-test", "1.0", &Manager::NewClient, this, &Manager::LocalOnly, sizeof error, error)) {
            m_error = std::string("SmsInitialize: ") + error;
            return;
        }
        IceListenObj* listeners = nullptr;
        if (!IceListenForConnections(&m_listenCount, &listeners, sizeof error, error) || m_listenCount == 0) {
            m_error = std::string("IceListenForConnections: ") + error;
            return;
        }
        m_listeners = listeners;
        for (int i = 0; i < m_listenCount; ++i) {
            char* where = IceGetListenConnectionString(m_listeners[i]);
            const std::string text = where ? where : "";
            std::free(where);
            if (text.rfind("local/", 0) != 0 && text.rfind("unix/", 0) != 0) {
                m_error = "a transport other than a local socket listens: " + text;
                return;
            }
            IceSetHostBasedAuthProc(m_listeners[i], &Manager::LocalOnly);
        }
        char* ids = IceComposeNetworkIdList(m_listenCount, m_listeners);
        m_address = ids ? ids : "";
        std::free(ids);
        if (pipe(m_wake) != 0) {
            m_error = "no pipe";
            return;
        }
        m_thread = std::thread([this] { Run(); });
    }

    ~Manager() {
        if (m_thread.joinable()) {
            Post([this] { m_stop = true; });
            m_thread.join();
        }
        for (int fd : m_wake)
            if (fd >= 0) close(fd);
        if (m_listeners) IceFreeListenObjs(m_listenCount, m_listeners);
    }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Empty when the manager runs; else why it does not.
    const std::string& Error() const { return m_error; }
    // The value of SESSION_MANAGER for its clients.
    const std::string& Address() const { return m_address; }

    Record Now() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_record;
    }
    // Waits (at most `ms`) until `done` holds for what the clients have said; whether it does.
    bool WaitFor(const std::function<bool(const Record&)>& done, int ms) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done(m_record); });
    }

    // Save-yourself to every registered client (SmSaveGlobal, SmSaveLocal or SmSaveBoth;
    // SmInteractStyleNone, SmInteractStyleErrors or SmInteractStyleAny).
    void SaveYourself(int saveType, bool shutdown, int interactStyle, bool fast = false) {
        Post([=, this] {
            for (Client& c : m_clients) {
                if (!c.registered) continue;
                SmsSaveYourself(c.sms, saveType, shutdown ? 1 : 0, interactStyle, fast ? 1 : 0);
                Count([](Record& r) { ++r.saveYourselfSent; });
            }
        });
    }
    // The end of the session for every registered client.
    void Die() {
        Post([this] {
            for (Client& c : m_clients)
                if (c.registered) SmsDie(c.sms);
        });
    }

private:
    struct Client {
        SmsConn sms = nullptr;
        IceConn ice = nullptr;
        bool registered = false;
    };

    // The peer's name is libICE's to free.
    static int LocalOnly(char* host) {
        const std::string name = host ? host : "";
        return name.rfind("local/", 0) == 0 || name.rfind("unix/", 0) == 0 ? 1 : 0;
    }

    static int NewClient(SmsConn sms, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks, char**) {
        auto* self = static_cast<Manager*>(data);
        for (Client& c : self->m_clients)
            if (c.ice == SmsGetIceConnection(sms)) c.sms = sms;
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
                SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
                SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
                SmsGetPropertiesProcMask;
        callbacks->register_client = {&Manager::RegisterClient, data};
        callbacks->interact_request = {&Manager::InteractRequest, data};
        callbacks->interact_done = {&Manager::InteractDone, data};
        callbacks->save_yourself_request = {[](SmsConn, SmPointer, int, int, int, int, int) {}, data};
        callbacks->save_yourself_phase2_request = {[](SmsConn c, SmPointer) { SmsSaveYourselfPhase2(c); }, data};
        callbacks->save_yourself_done = {&Manager::SaveYourselfDone, data};
        callbacks->close_connection = {&Manager::CloseConnection, data};
        callbacks->set_properties = {[](SmsConn, SmPointer, int count, SmProp** props) {
                                         for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
                                         std::free(props);
                                     },
                                     data};
        callbacks->delete_properties = {[](SmsConn, SmPointer, int count, char** names) {
                                            for (int i = 0; i < count; ++i) std::free(names[i]);
                                            std::free(names);
                                        },
                                        data};
        callbacks->get_properties = {[](SmsConn c, SmPointer) { SmsReturnProperties(c, 0, nullptr); }, data};
        return 1;
    }

    static int RegisterClient(SmsConn sms, SmPointer data, char* previousId) {
        auto* self = static_cast<Manager*>(data);
        std::free(previousId);
        char* id = SmsGenerateClientID(sms);
        if (!id) return 0;
        SmsRegisterClientReply(sms, id);
        std::free(id);
        for (Client& c : self->m_clients)
            if (c.sms == sms) c.registered = true;
        // A client new to the session saves its state once, as the protocol has it.
        SmsSaveYourself(sms, SmSaveLocal, 0, SmInteractStyleNone, 0);
        self->Count([](Record& r) {
            ++r.registered;
            ++r.connected;
            ++r.saveYourselfSent;
        });
        return 1;
    }
    static void InteractRequest(SmsConn sms, SmPointer data, int) {
        // One client at a time would be given leave in turn; each is given it at once here.
        SmsInteract(sms);
        static_cast<Manager*>(data)->Count([](Record& r) { ++r.interactRequests; });
    }
    static void InteractDone(SmsConn, SmPointer data, int cancelShutdown) {
        auto* self = static_cast<Manager*>(data);
        if (cancelShutdown) {
            // The logout is off: every client hears so.
            for (Client& c : self->m_clients)
                if (c.registered) SmsShutdownCancelled(c.sms);
        }
        self->Count([cancelShutdown](Record& r) {
            ++r.interactDone;
            if (cancelShutdown) ++r.cancelledShutdown;
        });
    }
    static void SaveYourselfDone(SmsConn, SmPointer data, int success) {
        static_cast<Manager*>(data)->Count([success](Record& r) {
            ++r.saveYourselfDone;
            if (success) ++r.savedWell;
        });
    }
    static void CloseConnection(SmsConn sms, SmPointer data, int count, char** reasons) {
        auto* self = static_cast<Manager*>(data);
        for (int i = 0; i < count; ++i) std::free(reasons[i]);
        std::free(reasons);
        self->Drop(SmsGetIceConnection(sms));
    }

    // Ends a client's connection (it closed it, or it broke).
    void Drop(IceConn ice) {
        for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
            if (it->ice != ice) continue;
            const bool registered = it->registered;
            if (it->sms) SmsCleanUp(it->sms);
            IceSetShutdownNegotiation(ice, 0);
            IceCloseConnection(ice);
            m_clients.erase(it);
            if (registered) Count([](Record& r) { --r.connected; });
            return;
        }
    }

    void Count(const std::function<void(Record&)>& change) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            change(m_record);
        }
        m_changed.notify_all();
    }
    void Post(std::function<void()> call) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(std::move(call));
        }
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(m_wake[1], &byte, 1);
    }

    void Run() {
        while (!m_stop) {
            std::vector<pollfd> fds;
            fds.push_back({m_wake[0], POLLIN, 0});
            for (int i = 0; i < m_listenCount; ++i) fds.push_back({IceGetListenConnectionNumber(m_listeners[i]), POLLIN, 0});
            const size_t firstClient = fds.size();
            std::vector<IceConn> polled;
            for (const Client& c : m_clients) {
                fds.push_back({IceConnectionNumber(c.ice), POLLIN, 0});
                polled.push_back(c.ice);
            }
            if (poll(fds.data(), fds.size(), 1000) < 0) continue;
            if (fds[0].revents) {
                char bytes[64];
                [[maybe_unused]] ssize_t n = read(m_wake[0], bytes, sizeof bytes);
                std::deque<std::function<void()>> calls;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    calls.swap(m_calls);
                }
                for (auto& call : calls) call();
            }
            for (int i = 0; i < m_listenCount; ++i) {
                if (!fds[1 + static_cast<size_t>(i)].revents) continue;
                IceAcceptStatus status;
                if (IceConn ice = IceAcceptConnection(m_listeners[i], &status); ice && status == IceAcceptSuccess)
                    m_clients.push_back(Client{nullptr, ice, false});
            }
            for (size_t i = 0; i < polled.size(); ++i) {
                if (!fds[firstClient + i].revents) continue;
                // A client dropped by an earlier one's message is not read again.
                bool known = false;
                for (const Client& c : m_clients) known = known || c.ice == polled[i];
                if (!known) continue;
                if (IceProcessMessages(polled[i], nullptr, nullptr) != IceProcessMessagesSuccess) Drop(polled[i]);
            }
        }
        while (!m_clients.empty()) Drop(m_clients.front().ice);
    }

    std::string m_error;
    std::string m_address;
    int m_listenCount = 0;
    IceListenObj* m_listeners = nullptr;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    bool m_stop = false;  // the manager's thread only
    std::vector<Client> m_clients;  // the manager's thread only
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Record m_record;
    std::deque<std::function<void()>> m_calls;
};

}  // namespace xsmp
