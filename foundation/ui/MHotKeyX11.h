#pragma once
// Global hot keys on an X11 session: each registration grabs its key combination on the root
// window through a connection of its own to the X server (so it works whatever Qt platform the
// program runs on), also with Caps Lock and Num Lock on. A press of a grabbed combination is
// handed to the registry, which sends the owner its message.
//
// Where there is no X11 session (no DISPLAY, a Wayland session, no server answering), opening
// fails with the reason, and with it every registration.
#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MHotKey.h"

class QWidget;
struct xcb_connection_t;

// Registers a hot key whose message goes to a window (see MCommandReceiver); the registration
// goes when the window does, at the next press.
bool AddWindowHotKey(QWidget* target, uint32_t message, uint32_t wParam, uint32_t lParam, uint32_t packedHotKey,
                     const std::string& atomName, MHotKeyManager& manager = TheHotKeyManager());

class MX11HotKeyBackend : public QObject, public MHotKeyBackend {
    Q_OBJECT
public:
    // `display` names the X server (":1"); empty takes DISPLAY. Presses go to `manager`.
    explicit MX11HotKeyBackend(MHotKeyManager& manager, std::string display = {}, QObject* parent = nullptr);
    ~MX11HotKeyBackend() override;

    bool Open(std::string& why) override;
    void Close() override;
    bool Grab(uint16_t id, const MHotKeyCombo& combo, std::string& why) override;
    void Ungrab(uint16_t id, const MHotKeyCombo& combo) override;

    bool IsOpen() const { return m_connection != nullptr; }
    // Reads the events waiting on the connection (the socket notifier calls it).
    void ReadEvents();

    // Installs a backend for theHotKeyManager at start-up (kept for the program's life).
    static void InstallForProgram();

private:
    struct GrabEntry {
        uint16_t id;
        MHotKeyCombo combo;
        uint8_t keycode;
        uint16_t mask;
    };
    uint8_t KeycodeFor(uint32_t keysym);
    static uint16_t MaskFor(uint32_t modifiers);
    bool GrabVariants(uint8_t keycode, uint16_t mask);
    void UngrabVariants(uint8_t keycode, uint16_t mask);

    MHotKeyManager& m_manager;
    std::string m_display;
    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<GrabEntry> m_grabs;
};
