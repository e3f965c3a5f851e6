#pragma once
// The source of an import, read one record at a time as a list of column texts (UTF-8): the
// program's own readers (comma and tab separated text, Cardfile, the older data files and the
// dialler files) and the rows of any file the import/export library reads.
//
// Every byte is the file's word only: offsets, counts and lengths read from a file are checked
// against the file, a record never grows past kMaxRecordBytes, and a damaged file gives the
// records before the damage and then stops with Damaged() set and a message in Problem().
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class AImportExportDll;

// Format codes: the string ids of the formats' names.
enum AImportFormat : int {
    kImportCardfile = 1134,
    kImportCardfile31 = 1135,
    kImportCsv = 1136,
    kImportQkd = 1140,
    kImportTvn = 1141,
    kImportTab = 1142,
    kImportLibrary = 1143,
};

// The size the original record buffer had; the library's cells are read into one this big.
inline constexpr int kImportBufferSize = 32767;
// The most a single record may hold in a text file; a longer one is taken as damage.
inline constexpr size_t kMaxRecordBytes = 16u << 20;

// Text files: how their bytes become UTF-8.
enum class AImportCharset { kAuto, kOem };

class AImportSource {
public:
    explicit AImportSource(AImportExportDll& library);
    ~AImportSource();
    AImportSource(const AImportSource&) = delete;
    AImportSource& operator=(const AImportSource&) = delete;

    // Checks the file against its format (Cardfile may turn 1134 into 1135) and opens it.
    // False with the message (its string id in *messageId, its caption the path) when the file
    // does not fit or cannot be opened; nothing is left open then.
    bool Open(const std::string& path, int& formatCode, int* messageId);
    void Close();
    bool IsOpen() const { return m_file != nullptr || m_handle != 0; }
    int Format() const { return m_format; }
    bool IsLibrary() const { return m_handle != 0; }
    uint32_t LibraryHandle() const { return m_handle; }
    void SetCharset(AImportCharset charset) { m_charset = charset; }

    // Back to the first record.
    bool Rewind();
    // Reads one record: sequential formats at the file's position, Cardfile cards and library
    // rows by `index`. False at the end of the data and on damage.
    bool ReadRecord(long index, std::vector<std::string>& columns);
    // The file's length and the position reached (file sources), for progress and the end.
    uint64_t Length() const { return m_length; }
    uint64_t Position() const;
    bool AtEnd() const { return m_file && Position() >= m_length; }
    // The library's row count; 0 when unknown.
    int32_t LibraryRows() const;

    // What the user should hear about the file once it is open ("" when nothing): a dBase
    // table whose language driver is not known is read as Windows-1252.
    const std::string& OpenNote() const { return m_openNote; }

    bool Damaged() const { return m_damaged; }
    const std::string& Problem() const { return m_problem; }

    // The Cardfile signature test: the format code for the file (1134 or 1135), or 0.
    static int CheckCardfile(const std::string& path);
    // The older data file's header test.
    static bool CheckTvnFile(const std::string& path);
    // Cuts the telephone number off the end of a card's index line (see the .cpp).
    static std::string SplitCardPhone(std::string& line);

private:
    bool ReadDelimited(char separator, std::vector<std::string>& columns);
    bool ReadTvn(std::vector<std::string>& columns);
    bool ReadQkd(std::vector<std::string>& columns);
    bool ReadCard(long index, std::vector<std::string>& columns);
    bool ReadLibraryRow(long row, std::vector<std::string>& columns);
    bool ReadAt(uint64_t offset, void* into, size_t n);
    bool Damage(const std::string& why);
    std::string Decode(std::string bytes);
    std::string Decode1252(const std::string& bytes) const;

    AImportExportDll& m_library;
    FILE* m_file = nullptr;
    uint32_t m_handle = 0;
    int m_format = 0;
    uint64_t m_length = 0;
    uint64_t m_cardCount = 0;
    AImportCharset m_charset = AImportCharset::kAuto;
    bool m_sawUtf8Bom = false;
    bool m_notUtf8 = false;  // a record of this file was not UTF-8: the file is Windows-1252
    bool m_damaged = false;
    std::string m_problem;
    std::string m_openNote;
    std::vector<char> m_cell;
};
