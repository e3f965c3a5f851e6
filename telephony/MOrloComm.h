#pragma once
// The serial port that carries all traffic with the modem, over POSIX termios.
//
// A port is known to its owners by a number (1 = COM1 ... 9 = COM9, 0 = none); the device that
// number stands for is given with SetDevicePath (the Modem Settings dialog keeps one per port,
// see ComPortDevicePath). Opening takes the port for this program alone: the system's UUCP
// lock file (the convention every serial program on the machine follows), named after the
// device the path resolves to, and TIOCEXCL. Another program's lock holds the port under the
// device's name or under the name of the link it was given; so does a lock file that names no
// process yet, for the few seconds another program takes to write its own. Every wait is a
// poll with a deadline; nothing spins.
//
// Reads never wait in the driver: Read returns what has arrived, ReadLine waits at most 500 ms
// between characters. Writes wait at most one second for the device to take the bytes.
//
// A port whose far side goes (a USB modem pulled out, the other end of a pseudo-terminal
// closed) is hung up: the system then reports it ready at once and for ever, though nothing
// comes. The port notes it (HungUp) and every later wait on it ends at once, so that the
// modem's answers are not waited for in a loop that never sleeps.
//
// The waits block their thread, so the windows run them on a worker thread (AModemWorker); a
// port given a stop (SetStop) ends each wait as soon as another thread stops it.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/MObject.h"
#include "foundation/MString.h"

class MIniFile;

// Why the last Open failed, so that the dialogs can say what the user can do about it.
enum class MCommError {
    None,
    AlreadyOpen,
    NoDevice,      // port 0, or no device path for the port
    NotFound,      // the device does not exist
    NoAccess,      // permission denied: the user is not in the device's group
    InUse,         // another program holds the port (lock file or exclusive open)
    InUseHere,     // another window of this program holds the port
    NotSerial,     // the path is not a terminal device
    Settings,      // the speed or framing could not be applied
    Other,
    HungUp,        // the open port hung up: the modem went away
};

// Breaks the waits of the ports that share it, from any thread: a flag and a descriptor that
// the waits poll beside the device's, so a guard time or an answer wait ends at once.
class MCommStop {
public:
    MCommStop();
    ~MCommStop();
    MCommStop(const MCommStop&) = delete;
    MCommStop& operator=(const MCommStop&) = delete;

    // Ends the waits running now and every later one until Clear.
    void Stop();
    // Lets the waits run again; no effect once abandoned.
    void Clear();
    // Stops for good: every wait from now on ends at once (the program's end past its time).
    void Abandon();
    bool IsStopped() const { return m_stopped.load(std::memory_order_acquire); }
    bool IsAbandoned() const { return m_abandoned.load(std::memory_order_acquire); }
    // Readable while stopped (-1 when the system gave no descriptor: waits then end at their
    // deadlines only).
    int Fd() const { return m_fd; }
    // Waits up to `milliseconds` (negative: without end) for the stop or for input on `fd`
    // (-1: none). True when the stop came.
    bool Wait(int milliseconds, int fd = -1) const;

private:
    void SetLocked(bool stopped);
    mutable std::mutex m_mutex;
    int m_fd = -1;
    std::atomic<bool> m_stopped {false};
    std::atomic<bool> m_abandoned {false};
};

class MOrloComm : public MObject {
    M_DECLARE_RUNTIME_CLASS()
public:
    // Port number 1-based (0 = none); the baud rate as a plain number (2400, 9600, ...).
    MOrloComm(int portNumber = 0, int32_t baudRate = 2400);
    ~MOrloComm() override;
    MOrloComm(const MOrloComm&) = delete;
    MOrloComm& operator=(const MOrloComm&) = delete;

    MObject* NewInstance() const override;

    // The device file of this port ("/dev/ttyS0", "/dev/ttyUSB0", a pseudo-terminal ...).
    void SetDevicePath(std::string path) { m_devicePath = std::move(path); }
    const std::string& GetDevicePath() const { return m_devicePath; }

    virtual bool Open();
    virtual bool DropDtr();
    virtual bool Close();
    virtual bool IsOpen() const { return m_open; }
    // The open port hung up (the modem went away); until it is opened again.
    bool HungUp() const { return m_hungUp; }
    // Empties the buffer's first character; reads at most `count` bytes of what has arrived,
    // without waiting. The number read.
    virtual int Read(char* buffer, int count);
    // One line (LF ends it, CR is dropped, at most 1023 characters); empty when closed or when
    // nothing is waiting.
    virtual MString ReadLine();
    // The text and a CR, TRUE only when both went out in full.
    virtual bool WriteLine(const char* text);
    virtual int WriteString(const char* text);
    virtual int Write(const char* buffer, int count);
    virtual bool WriteChar(char character);
    virtual int InQueue() const;
    virtual int OutQueue() const;
    // Flag 1 clears the output queue, 2 the input queue, 3 both.
    virtual bool Purge(int flags);

    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The stop that ends this port's waits (none by default: they end at their deadlines).
    void SetStop(std::shared_ptr<MCommStop> stop) { m_stop = std::move(stop); }
    const std::shared_ptr<MCommStop>& GetStop() const { return m_stop; }
    bool Stopped() const { return m_stop && m_stop->IsStopped(); }
    // Waits `milliseconds` unless stopped first; false when stopped.
    bool Pause(int milliseconds) const;

    // Why the last Open failed, or HungUp once the open port hung up.
    MCommError GetLastError() const { return m_lastError; }
    // The message string id for the last error (0 for none).
    int GetLastErrorMessageId() const;

    int GetPortIndex() const { return m_portIndex; }
    int32_t GetBaudRate() const { return m_baudRate; }
    const std::vector<std::string>& GetTraceLines() const { return m_trace; }

    // Owner settings, set directly after construction.
    int m_parity = 0;        // 0 none, 1 odd, 2 even
    int m_dataBitsCode = 2;  // data bits = code + 6
    int m_stopBitsCode = 0;  // stop bits = code + 1
    bool m_debug = false;    // keep a trace, written to "orlocomm.out" at destruction
    bool m_dtr = true;       // raise DTR on open, drop it on DropDtr
    int m_yieldTime = 0;     // ms of quiet before each line written

    // Where the UUCP lock files live (the system's lock directory by default).
    static void SetLockDirectory(std::string directory);
    static std::string LockDirectory();

protected:
    // Waits up to `milliseconds` for input; TRUE when some is waiting. False at once on a port
    // that has hung up.
    bool WaitForInput(int milliseconds);

private:
    // Notes a hang-up when the device reports one (`revents` of its poll, or the errno of a
    // read or write) and nothing it sent before is left to read; whether it did.
    bool NoteHangUp(short revents);
    void NoteHangUpError(int error);
    bool ApplySettings();
    void WriteTraceFile();
    // Takes the lock of `device` (the file the port's path resolves to).
    bool TakeLock(const std::string& device);
    void ReleaseLock();

    int m_portIndex;
    int32_t m_baudRate;
    std::string m_devicePath;
    int m_fd = -1;
    bool m_open = false;
    bool m_hungUp = false;
    std::string m_lockPath;
    dev_t m_heldDevice = 0;  // the device open, counted among this program's open devices
    bool m_held = false;
    MCommError m_lastError = MCommError::None;
    std::vector<std::string> m_trace;
    std::shared_ptr<MCommStop> m_stop;
};

// The device a port number stands for: key "COM<n>" of section "Modem Settings" when set, else
// the machine's n-th built-in serial port "/dev/ttyS<n-1>". Empty for port 0 or out of range.
std::string ComPortDevicePath(const MIniFile& ini, int portNumber);

// The serial devices present on this machine (built-in, USB and ACM modems), sorted; built-in
// ports are listed only when the driver reports a real UART behind them.
std::vector<std::string> ListSerialPorts();

// The port numbers a person chooses from: COM1 to COM9.
constexpr int kComPortCount = 9;

// The devices behind COM1 to COM9 (entry 0 is COM1) for a choice among them, empty where no
// device stands behind a number. A stored "COM<n>" keeps its number and its device, and the
// chosen "Port" without a key its built-in port (what ComPortDevicePath opens). Each of the
// `present` devices not named so takes a free number: a built-in port /dev/ttyS<n-1> its own
// number n where that is free, the others the lowest free numbers in their order (those beyond
// COM9 are left out).
std::vector<std::string> ComPortDevices(const MIniFile& ini, const std::vector<std::string>& present);

// The modem's answers: a fixed table of result texts and numbers.
struct MModemResult {
    const char* text;
    const char* number;
};
extern const MModemResult theModemResultTable[];

// The number of the first row whose text or number equals the whole (upper-cased) line; -1
// when none does.
int MatchModemResult(std::string_view line);

// Characters that may stand in a dial string (digits, tones, dial modifiers and the blanks,
// brackets, dashes and plus signs numbers are written with); everything else is dropped.
// A ';' (stay in command mode after dialling) is kept only at the very end.
std::string SanitizeDialNumber(std::string_view number);
// A modem command without control characters (CR, LF, ...) that would end or split it.
std::string SanitizeModemCommand(std::string_view command);

class MModem : public MOrloComm {
    M_DECLARE_RUNTIME_CLASS()
public:
    MModem(int portNumber = 0, int32_t baudRate = 2400);
    ~MModem() override;

    MObject* NewInstance() const override;

    // "AT" + text, or empty for an empty text.
    void SetInitString(const char* text);
    const MString& GetInitString() const { return m_initString; }

    // Result numbers: the matched row's number (0 to 50); -1 no matching answer in time (or the
    // wait was stopped, or the port hung up); -2 port not open and not openable; -3 command not
    // written.
    int SendCommand(const char* command);
    bool Dial(const char* number);
    int ReadResult();
    // Ends the call: with the abort flag a CR first (abandons a dial in progress); then the
    // escape into command mode, "ATH0", and DTR dropped where the device has one. Stopped, or
    // on a port that hung up (nothing would hear the escape), it goes straight to dropping DTR.
    // With a budget (milliseconds, >= 0) every wait of it, the guard times included, ends
    // within the budget: the escape is left out where the budget cannot hold both guard times
    // and kHangUpAnswerMs for the answers, and DTR is dropped by the budget's end.
    void HangUp(bool abort, int budgetMs = -1);
    static constexpr int kHangUpAnswerMs = 500;

    bool m_tone = true;
    int m_answerTimeout = 5000;  // ms a matching answer is waited for
    // The quiet time the escape sequence needs on either side (the modem's guard time); new
    // modems take the default.
    int m_escapeGuardTime = DefaultEscapeGuardTime();

    // The guard time of modems made from now on (1000 ms; tests of the windows shorten it).
    static void SetDefaultEscapeGuardTime(int milliseconds);
    static int DefaultEscapeGuardTime();

private:
    MString m_initString;
    int64_t m_waitDeadline = -1;  // while >= 0, no answer is waited for past it (steady ms)
};
