// The record clipboard block as Paste Records reads it from another program: the announced
// count never lets the reader hand out more records than that, and every record handed out
// archives again (with an id, as records are copied from a database).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "database/ABackupArchive.h"
#include "database/MRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ARecordClipboardReader reader(bytes);
    const int announced = reader.GetCount();
    int read = 0;
    MRecord record;
    while (reader.Next(record) == AArchiveStatus::Ok) {
        if (++read > announced) __builtin_trap();
        ARecordClipboardWriter writer;
        record.SetId(1.0);
        if (!writer.Add(record)) __builtin_trap();
        const std::string block = writer.GetBytes();
        ARecordClipboardReader again(block);
        MRecord copy;
        if (again.GetCount() != 1 || again.Next(copy) != AArchiveStatus::Ok) __builtin_trap();
    }
    return 0;
}
