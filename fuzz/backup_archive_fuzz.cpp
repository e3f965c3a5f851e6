// Backup files ("*.tvb") as the Restore command reads them: every record the reader hands out
// must archive again (with an id, as a backup writes records from a database) and read back
// whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "database/ABackupArchive.h"
#include "database/MRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ABackupArchiveReader reader(bytes);
    MRecord record;
    // Every step consumes bytes, so a reader that loops shows as a timeout.
    while (reader.Next(record) == AArchiveStatus::Ok) {
        ABackupArchiveWriter writer;
        record.SetId(1.0);
        writer.Add(record);
        ABackupArchiveReader again(writer.GetBytes());
        MRecord copy;
        if (again.Next(copy) != AArchiveStatus::Ok) __builtin_trap();
        if (again.Next(copy) != AArchiveStatus::End) __builtin_trap();
    }
    return 0;
}
