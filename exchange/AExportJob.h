#pragma once
// The export run without its window: the output file, the header, one record per step, the
// counts for the status window, and how the run ended.
//
// The old file is safe throughout: a new or replaced file is written beside the target under
// a temporary name, synced, and renamed over it only once it is complete (the directory is
// synced after the rename); an appended file is cut back
// to its old length when the run is cancelled or fails. A failed write or library call ends
// the run with a message and never counts as finished.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exchange/AExportFormat.h"
#include "platform/CodePage.h"

class AImportExportDll;
class MRecord;

// The product-section settings the run reads.
struct AExportSettings {
    bool oem = false;        // "OEM": delimited text in the OEM code page
    bool wpOem = true;       // "WPOEM": the merge file in the OEM code page
    bool dbf4Upper = false;  // "DBF4Upper": dBase column names upper-cased
    static AExportSettings Read();
};

// One record of the run: 1 when `record` holds the record at 1-based `position`, 0 to skip
// the position (a caption row, a record that cannot be read).
using AExportReader = std::function<int(int position, MRecord& record)>;

class AExportJob {
public:
    enum class AEnd { kRunning, kFinished, kFailed, kCancelled };

    AExportJob(AImportExportDll& library, std::string path, int format, uint16_t options, bool append,
               std::vector<std::string> columns, AExportSettings settings, int total, AExportReader reader);
    ~AExportJob();
    AExportJob(const AExportJob&) = delete;
    AExportJob& operator=(const AExportJob&) = delete;

    // Opens the output and writes the header; false with StartMessages() when the file cannot
    // be made, and false without them when it is one the program holds (the guard has said so).
    bool Start();
    // The messages of a failed start, in the order they are shown (text ids).
    const std::vector<int>& StartMessages() const { return m_startMessages; }
    // Writes the next record; false when the run has ended (End() says how).
    bool Step();
    // Heard between records: the run ends and the old file stays as it was.
    void Cancel();

    int Total() const { return m_total; }
    int Stepped() const { return m_stepped; }
    int RowsWritten() const { return m_rows; }
    int Percent() const;
    AEnd End() const { return m_end; }
    // The text to show when the run failed ("" otherwise).
    std::string EndMessage() const { return m_endMessage; }
    // The cells (names row included) whose characters the file's code page partly lacked:
    // they were written with "?" in their place. A library format has its code page; comma
    // and tab separated text has one with "OEM" set, the merge file with "WPOEM" set.
    int LostValues() const { return m_lostValues; }
    // What the finished run says beside its count: how many cells lost characters and which
    // types keep them ("" when none did).
    std::string FinishedNote() const;
    // Tells the user FinishedNote() through the prompt service (file name as caption,
    // information icon); nothing when no cell lost a character.
    void TellLostCharacters() const;

    // The text of one export column for a record (empty when the record has nothing there).
    static std::string ColumnText(const std::string& column, MRecord& record);

private:
    bool StartText();
    bool StartLibrary();
    bool WriteBytes(const std::string& bytes);
    bool Flush();
    // Completes the output (rename into place); false when it could not be completed.
    bool Complete();
    // Drops what this run wrote: the temporary file, or what was appended.
    void Discard();
    void Fail(const std::string& message);
    std::string Encode(const std::string& text, bool oem) const;
    // Counts `cell` among the lost ones when the code page it goes out in lacks some of its
    // characters.
    void CountLoss(const std::string& cell, MCodePage codePage);
    std::string LibraryColumnName(const std::string& name) const;

    AImportExportDll& m_library;
    std::string m_path;
    std::string m_temp;  // where the new file is written until it is complete
    int m_format;
    uint16_t m_options;
    bool m_append;
    std::vector<std::string> m_columns;
    AExportSettings m_settings;
    int m_total;
    AExportReader m_reader;

    int m_fd = -1;
    long long m_oldLength = 0;
    std::string m_buffer;
    uint32_t m_handle = 0;
    std::vector<int> m_widths;

    int m_stepped = 0;
    int m_rows = 0;
    int m_lostValues = 0;
    AEnd m_end = AEnd::kRunning;
    bool m_started = false;
    std::vector<int> m_startMessages;
    std::string m_endMessage;
};

class ADatabase;
class ADatabaseDoc;

// The records of an export from the List window: its selected entries (selectionsOnly), else
// every record of its record-access object in that object's order. Sets `total`.
AExportReader MakeListExportReader(ADatabaseDoc* document, ADatabase* database, bool selectionsOnly, int& total);
