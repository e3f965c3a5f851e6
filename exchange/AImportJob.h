#pragma once
// The import run without its window: one source record per step handed to the conversion,
// the count and the percentage for the status window, and how the run ended. A record the
// database refuses ends the run naming that record; a damaged file ends it after the records
// before the damage; neither is ever reported as a plain success.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AImportBatch;
class AImportSource;

class AImportJob {
public:
    // Called once per record with the column codes and the record's columns; 0 means the
    // record was refused.
    using Callback = std::function<int(const std::vector<uint16_t>& codes, const std::vector<std::string>& columns)>;

    enum class AEnd { kRunning, kEndOfData, kRefused, kDamaged, kCancelled };

    AImportJob(AImportSource& source, std::vector<uint16_t> codes, Callback callback);
    // Records written in groups (see AImportBatch) instead of through the callback: the run
    // writes the open group when it ends, also when cancelled, and a record the database
    // refused there ends it as refused at that record.
    AImportJob(AImportSource& source, std::vector<uint16_t> codes, AImportBatch& batch);

    // Positions the source at its first record; false when there is no open source.
    bool Start();
    // Hands one record over; false when the run has ended (End() says how).
    bool Step();
    void Cancel();

    long Done() const { return m_done; }
    int Percent() const;
    AEnd End() const { return m_end; }
    // The text to show when the run ended other than by the end of the data ("" otherwise).
    std::string EndMessage() const;

private:
    // Writes the batch's open group; a record refused there ends the run as refused.
    void FinishBatch();

    AImportSource& m_source;
    std::vector<uint16_t> m_codes;
    Callback m_callback;
    AImportBatch* m_batch = nullptr;
    std::vector<std::string> m_columns;
    long m_done = 0;
    uint64_t m_total = 0;
    AEnd m_end = AEnd::kRunning;
};
