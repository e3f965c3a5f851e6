// Whole records leaving and entering the List window's database: backup files, restore in its
// three modes, and the record clipboard (Copy Record(s), Paste Record(s)).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/ABackupArchive.h"
#include "database/ADBFileSet.h"
#include "database/AHeldFiles.h"
#include "database/ADBOrderRecord.h"
#include "database/ADatabase.h"
#include "database/AMatchingRecords.h"
#include "database/ARecordArchive.h"
#include "database/AWriteGroup.h"
#include "database/MRecord.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/ARecordIdRanges.h"
#include "platform/Services.h"
#include "platform/WholeFile.h"
#include "platform/WriteAll.h"
#include "phonebook/ARecordView.h"
#include "resources/resource_ids.h"

namespace {

// A restore's records land in groups of what was added or replaced in this time, or of fewer
// when the view's record bound is met first: a group holds the database's write lock while it
// is open, and each commit flushes every table file. Where a group would end while no other
// program works in the network control directory, nobody waits for it: it goes on, and is asked
// about again after as long. One commit for a whole run spares the journals every further group
// writes of the pages the groups before filled (a third of a large restore's time).
constexpr std::chrono::seconds kRestoreGroupTime{1};
// A group keeps the lock of each record it replaced until it lands, and the system looks through
// every lock the program holds as it takes another: thousands of replaced records in one group
// would cost the square of their number. So a group lands after as many replaced records as a
// group of Replace All holds, alone or not; a commit every thousand records costs little.
constexpr size_t kRestoreGroupReplaced = kWriteGroupRecords;

class AProgress {
public:
    // `path`, when given, is the second line.
    AProgress(bool show, int firstLineId, const std::string& path = {}) : m_show(show) {
        if (!m_show) return;
        TheProgressService().Start(MString(IDS_PRODUCT_NAME).View(), MString(firstLineId).View(), "", false);
        if (!path.empty()) TheProgressService().SetPathLine(1, path);
    }
    ~AProgress() { Close(); }
    void SetPercent(int percent) {
        if (m_show && percent != m_percent) TheProgressService().SetPercent(percent);
        m_percent = percent;
    }
    void Close() {
        if (m_show) TheProgressService().Finish();
        m_show = false;
    }

private:
    bool m_show;
    int m_percent = -1;
};

void Exclaim(const std::string& text, const std::string& caption = {}) {
    ShowPrompt(text, MB_OK | MB_ICONEXCLAMATION, caption.empty() ? MString(IDS_PRODUCT_NAME).View() : caption);
}

std::string Format(int id, long a, long b = 0, long c = 0, long d = 0, long e = 0) {
    char text[1024];
    std::snprintf(text, sizeof text, MString(id).GetText(), a, b, c, d, e);
    return text;
}

// Another program may shorten a backup while it is restored: the pages of its mapping past the
// new end would raise SIGBUS and end the program. The guard maps zeros over them instead, which
// the reader takes for the damage they are (zeros where a record begins end the restore).
namespace busguard {
constexpr int kSlots = 8;
std::atomic<bool> theTaken[kSlots];
std::atomic<uintptr_t> theBegin[kSlots];  // set last, cleared first: a set one has its end
std::atomic<uintptr_t> theEnd[kSlots];
uintptr_t thePage = 4096;
struct sigaction thePrevious {};

void OnBus(int sig, siginfo_t* info, void* context) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (int i = 0; i < kSlots; ++i) {
        const uintptr_t begin = theBegin[i].load(), end = theEnd[i].load();
        if (begin == 0 || at < begin || at >= end) continue;
        const uintptr_t from = at & ~(thePage - 1);
        if (::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                   0) != MAP_FAILED)
            return;
    }
    // Not a mapping of ours: as the program would have had it.
    if (thePrevious.sa_flags & SA_SIGINFO) {
        thePrevious.sa_sigaction(sig, info, context);
    } else if (thePrevious.sa_handler != SIG_DFL && thePrevious.sa_handler != SIG_IGN) {
        thePrevious.sa_handler(sig);
    } else {
        ::signal(SIGBUS, SIG_DFL);
        ::raise(SIGBUS);
    }
}

void Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        thePage = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBus;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &thePrevious);
    });
}

// The slot the mapping is guarded in, or -1 when every slot is taken (unguarded, as before).
int Guard(const void* data, size_t size) {
    Install();
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    for (int i = 0; i < kSlots; ++i) {
        bool free = false;
        if (!theTaken[i].compare_exchange_strong(free, true)) continue;
        theEnd[i].store(begin + size);
        theBegin[i].store(begin);
        return i;
    }
    return -1;
}

void Unguard(int slot) {
    if (slot < 0) return;
    theBegin[slot].store(0);
    theEnd[slot].store(0);
    theTaken[slot].store(false);
}
}  // namespace busguard

// A file's bytes mapped for reading; empty when the file is empty.
class AMappedFile {
public:
    ~AMappedFile() {
        busguard::Unguard(m_slot);
        if (m_data) munmap(m_data, m_size);
    }
    // False when the file cannot be opened; `error` is set when it opened but cannot be read
    // (also when it is no regular file: a fifo is opened without waiting for a writer).
    bool Open(const char* path, bool& error) {
        error = false;
        // Only a regular file is read, and looking at what stands there never waits (a fifo).
        MReadFile file;
        const MReadResult opened = file.Open(path);
        if (opened != MReadResult::kRead) {
            struct stat st {};
            if (stat(path, &st) != 0 || S_ISREG(st.st_mode)) return false;  // not there, or not to be opened
            error = true;  // a file of another kind
            return true;
        }
        const int fd = file.Descriptor();
        m_size = static_cast<size_t>(file.Status().st_size);
        if (m_size > 0) {
            void* data = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (data == MAP_FAILED) {
                error = true;
                m_size = 0;
            } else {
                m_data = data;
                m_slot = busguard::Guard(m_data, m_size);
                madvise(m_data, m_size, MADV_SEQUENTIAL);
            }
        }
        return true;
    }
    std::string_view Bytes() const { return {static_cast<const char*>(m_data), m_data ? m_size : 0}; }

private:
    void* m_data = nullptr;
    size_t m_size = 0;
    int m_slot = -1;
};

// The backup written beside its target under a temporary name, renamed over it when complete.
class ABackupOutput {
public:
    ~ABackupOutput() { Discard(); }
    bool Create(const std::string& path) {
        m_path = path;
        std::filesystem::path target(path);
        std::string dir = target.parent_path().empty() ? std::string(".") : target.parent_path().string();
        std::string pattern = dir + "/." + target.filename().string() + ".XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        m_fd = mkstemp(name.data());
        if (m_fd < 0) return false;
        m_temp = name.data();
        mode_t mask = umask(0);
        umask(mask);
        struct stat st {};
        fchmod(m_fd, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~mask));
        return true;
    }
    bool Write(std::string_view bytes) {
        m_buffer.append(bytes);
        return m_buffer.size() < 64 * 1024 || Flush();
    }
    bool Complete() {
        bool ok = Flush() && fsync(m_fd) == 0;
        ok = close(m_fd) == 0 && ok;
        m_fd = -1;
        ok = ok && std::rename(m_temp.c_str(), m_path.c_str()) == 0;
        if (ok) m_temp.clear();
        return ok;
    }
    void Discard() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        if (!m_temp.empty()) unlink(m_temp.c_str());
        m_temp.clear();
    }

private:
    bool Flush() {
        if (!WriteAll(m_fd, m_buffer)) return false;
        m_buffer.clear();
        return true;
    }
    std::string m_path, m_temp, m_buffer;
    int m_fd = -1;
};

}  // namespace

void (*ADatabaseView::theRestoreGroupHook)(size_t records) = nullptr;

int ADatabaseView::WriteBackupFile(const char* path, bool selectionsOnly) {
    if (!m_database || !path) {
        Exclaim(MString(IDS_INSUFFICIENT_MEMORY).ToStdString());
        return 0;
    }
    if (m_document && !m_document->SaveModified()) return 0;
    // The backup takes the place of the file it names, whenever that was chosen.
    if (RefuseHeldFile(path)) return 0;
    AWaitCursor wait;
    ABackupOutput out;
    if (!out.Create(path)) {
        Exclaim(MString(IDS_CANNOT_OPEN_FILE).ToStdString(), path);
        return 0;
    }
    AProgress progress(true, IDS_STORING_RECORDS, path);
    const int n = selectionsOnly ? m_list.GetRowCount() : static_cast<int>(m_database->GetRecordCount());
    bool ok = true;
    {
        ARecordArchive header;
        header.WriteUInt16(kRecordArchiveVersion);
        ok = out.Write(header.GetBytes());
    }
    int written = 0, unread = 0;
    MRecord record;
    ABulkReads reads;
    for (int i = 0; i < n && ok; ++i) {
        double id = 0.0;
        if (selectionsOnly) {
            // Caption rows have no record and are not counted.
            if (m_list.GetSel(i)) id = m_list.GetItemRecordId(i, true);
        } else if (m_database->GoToPosition(static_cast<uint32_t>(i) + 1)) {
            id = m_database->GetCurrentId();
        } else {
            ++unread;
        }
        if (id != 0.0) {
            record.Reset();
            if (m_database->ReadRecord(record, id)) {
                ARecordArchive archive;
                record.Serialize(archive);
                ok = out.Write(archive.GetBytes());
                ++written;
            } else {
                ++unread;
            }
        }
        progress.SetPercent(static_cast<int>((static_cast<long long>(i) + 1) * 100 / n));
    }
    if (!ok || !out.Complete()) {
        progress.Close();
        out.Discard();
        // The old file, when there was one, is as it was.
        Exclaim(MString(IDS_WRITE_ERROR).ToStdString(), path);
        return 0;
    }
    progress.Close();
    // Records that vanished or broke meanwhile are not in the backup: that is said.
    if (unread > 0) Exclaim(Format(IDS_BACKUP_NOT_READ, unread, written), path);
    return written;
}

bool ADatabaseView::ReadBackupFile(const char* path) {
    if (!m_database || !path) return false;
    if (m_document && !m_document->SaveModified()) return false;
    AWaitCursor wait;
    AMappedFile file;
    bool readError = false;
    if (!file.Open(path, readError)) {
        Exclaim(MString(IDS_CANNOT_OPEN_FILE).ToStdString(), path);
        return false;
    }
    if (readError) {
        Exclaim(MString(IDS_READ_ERROR).ToStdString(), path);
        return false;
    }
    const std::string_view bytes = file.Bytes();
    // An empty file holds nothing to restore and is no error.
    if (bytes.empty()) return true;
    ABackupArchiveReader reader(bytes);
    if (reader.GetVersion() > kRecordArchiveVersion) {
        Exclaim(MString(IDS_ARCHIVE_NEWER_VERSION).ToStdString(), path);
        return false;
    }
    int mode = 1;
    if (m_database->GetRecordCount() != 0) {
        mode = m_host->ChooseRestoreMode();
        if (mode < 1 || mode > 3) return false;
    }

    AProgress progress(true, IDS_LOADING_RECORDS);
    // The restored ids, kept as runs: the added records' new ids follow each other, so the
    // list stays short however many records the file holds.
    ARecordIdRanges restored;
    MRecord record;
    long count = 0;
    // What the run really did with the records it read, for the words of an early end: a
    // record that matches a stored one may be left out, and a group that never landed holds
    // none of them.
    long added = 0, replaced = 0;
    bool stopped = false;
    // Records land in groups of one transaction each, added and replaced ones alike (a
    // transaction per record would cost a disk flush per record). A replaced record is locked
    // from the check until it is written, and in a group until the group lands; before the
    // user is asked about a record another program holds, the group in flight lands, so that
    // nobody waits on the answer. A group that cannot land whole is dropped and the file is read
    // again from the group's first record: after a group that went on for want of other
    // programs, in groups of the usual bounds; after one of those, every record on its own, so
    // that what fails is still said for the record that fails.
    std::optional<ABackupArchiveReader> source(std::in_place, bytes);
    // The stored contacts are read once for the run's matches. A replace pairs the backup's
    // record with the contact it is stored over, and a contact left as it is because it is the
    // record unchanged is paired with it too: none of them answers a later record of the file,
    // nor does a record the run adds, so that no copy of a contact in the file is written over
    // another.
    std::optional<AMatchingRecords> matches;
    if (mode != 1) matches.emplace(*m_database);
    size_t groupMark = 0;  // what the run had taken when the group's first record was read
    enum AGrouping { kSingly, kBounded, kWhileAlone };
    AGrouping grouping = kWhileAlone;
    bool inGroup = false;
    long groupFirst = 0;  // the records read before the group began
    ARecordIdRanges groupIds;           // added in the group
    std::vector<double> groupReplaced;  // replaced in the group, in the order of the file
    // Where the group's bounds count from: its start, or the last time it went on.
    std::chrono::steady_clock::time_point groupStart;
    size_t groupCounted = 0;
    auto groupHeld = [&] { return groupIds.GetCount() + groupReplaced.size(); };
    // The group's replaced records as the list may have read them meanwhile are read again.
    auto forgetGroup = [&] {
        for (double id : groupReplaced) m_list.DropCachedRecord(id);
        groupIds = ARecordIdRanges();
        groupReplaced.clear();
    };
    auto restartAlone = [&] {
        source.emplace(bytes);
        for (long i = 0; i < groupFirst; ++i) source->Next(record);
        count = groupFirst;
        grouping = grouping == kWhileAlone ? kBounded : kSingly;
        forgetGroup();
        if (matches) matches->DropSince(groupMark);
    };
    // A write of the run, told to the matches around it.
    auto write = [&](auto&& what) {
        if (matches) matches->WillWrite();
        const bool ok = what();
        if (matches) matches->Wrote();
        return ok;
    };
    // Before a record's write: a group begins with it unless one is open (or none may, or
    // none can: another transaction runs, and the record is written on its own). `mark` is
    // what the run had taken before the record was read.
    auto joinGroup = [&](size_t mark) {
        if (inGroup || grouping == kSingly || !m_database->BeginBulk()) return;
        inGroup = true;
        groupFirst = count - 1;
        groupMark = mark;
        groupStart = std::chrono::steady_clock::now();
        groupCounted = 0;
    };
    // Lands the group; false when it could not (then the file is read again from its start).
    auto landGroup = [&] {
        if (!inGroup) return true;
        inGroup = false;
        // The run lets events through between its records (its progress window), and it is a
        // loop of its own that no event enters again: its windows answer through the flush.
        if (write([&] { return m_database->EndBulk(true, true); })) {
            if (theRestoreGroupHook) theRestoreGroupHook(groupHeld());
            for (const ARecordIdRanges::ARun& run : groupIds.GetRuns())
                for (int64_t id = run.first; id <= run.last; ++id) restored.Add(static_cast<double>(id));
            restored.Add(groupReplaced);
            added += static_cast<long>(groupIds.GetCount());
            replaced += static_cast<long>(groupReplaced.size());
            forgetGroup();
            return true;
        }
        restartAlone();
        return false;
    };
    // A write refused inside the group may have left part of its record: the group goes back
    // whole, and its records are written again.
    auto dropGroup = [&] {
        m_database->EndBulk(false);
        inGroup = false;
        restartAlone();
    };
    for (;;) {
        const bool lockBound = groupReplaced.size() >= kRestoreGroupReplaced;
        if (inGroup && (lockBound || groupHeld() - groupCounted >= m_restoreGroupRecords ||
                        std::chrono::steady_clock::now() - groupStart >= kRestoreGroupTime)) {
            if (!lockBound && grouping == kWhileAlone && !ADatabase::OtherProgramsPresent()) {
                groupStart = std::chrono::steady_clock::now();
                groupCounted = groupHeld();
            } else if (!landGroup()) {
                continue;
            }
        }
        AArchiveStatus status = source->Next(record);
        if (status != AArchiveStatus::Ok) {
            // What was restored before the end or the damage lands before it is said.
            if (!landGroup()) continue;
            if (status == AArchiveStatus::Damaged) {
                progress.Close();
                Exclaim(Format(IDS_BACKUP_DAMAGED, count, count, added, replaced, count - added - replaced), path);
            }
            break;
        }
        ++count;
        // A record that holds nothing is no contact: it is neither added nor written over one
        // (which its empty names would match).
        if (record.HoldsNothing()) {
            progress.SetPercent(static_cast<int>(source->GetPosition() * 100 / bytes.size()));
            continue;
        }
        // The record is stored as its backup holds it, its date of last change included, so
        // that a later "Replace matching" compares the dates the records really have.
        record.SetKeepRecordDate(true);
        const size_t recordMark = matches ? matches->Mark() : 0;
        double stored = 0.0;
        int sameStamp = 0;
        if (matches) {
            const double found = matches->Find(record, &sameStamp);
            if (mode == 2 && found != 0.0) matches->Take(found);
            stored = static_cast<double>(static_cast<int64_t>(found));
        }
        bool add = mode == 1 || stored == 0.0;
        bool ok = true;
        if (!add && mode == 2 && !sameStamp) {
            // Replace: the stored record stays locked from the check until it is written.
            if (!m_database->SeekId(stored)) {
                progress.SetPercent(static_cast<int>(source->GetPosition() * 100 / bytes.size()));
                continue;
            }
            int answer = IDYES;
            bool readAgain = false;
            while (!m_database->LockCurrent()) {
                // Nobody waits for the database while the user thinks.
                if (!landGroup()) {
                    readAgain = true;
                    break;
                }
                MString name;
                if (ARecordView::theDisplayName) ARecordView::theDisplayName(record, name);
                else name = record.GetLastName();
                MString text;
                text.Format(MString(IDS_RECORD_LOCKED_RETRY).GetText(), name.GetText(),
                            m_database->GetLockOwner().GetText());
                answer = ShowPrompt(text.View(), MB_YESNOCANCEL | MB_ICONQUESTION, MString(IDS_PRODUCT_NAME).View());
                m_host->RepaintMainWindow();
                if (answer != IDYES) break;
                if (!m_database->SeekId(stored)) {
                    answer = IDNO;
                    break;
                }
            }
            if (readAgain) continue;
            if (answer == IDCANCEL) {
                stopped = true;
                break;
            }
            if (answer == IDYES) {
                // What the user may not change keeps its stored value, as in the Record window.
                if (MRecord::HasProtectedFields()) {
                    MRecord current;
                    if (!m_database->ReadRecord(current, stored)) {
                        m_database->Unlock();
                        progress.SetPercent(static_cast<int>(source->GetPosition() * 100 / bytes.size()));
                        continue;
                    }
                    record.KeepProtectedFields(&current);
                }
                record.SetId(stored);
                joinGroup(recordMark);
                // The write lets the lock go; in a group, the engine keeps it until the group lands.
                ok = write([&] { return m_database->UpdateRecord(record); });
                if (ok && inGroup) {
                    groupReplaced.push_back(stored);
                } else if (ok) {
                    m_list.DropCachedRecord(stored);
                    restored.Add(stored);
                    ++replaced;
                } else {
                    m_database->Unlock();
                    if (inGroup) {
                        dropGroup();
                        continue;
                    }
                }
            }
        } else if (add) {
            joinGroup(recordMark);
            // A new record: what the user may not change stays empty.
            record.KeepProtectedFields(nullptr);
            ok = write([&] {
                return m_document ? m_document->InsertRecord(record, false) : m_database->AddRecord(record, false);
            });
            if (ok && matches) matches->Take(record.GetId());
            if (ok && inGroup) {
                groupIds.Add(record.GetId());
            } else if (ok) {
                restored.Add(record.GetId());
                ++added;
            } else if (inGroup) {
                dropGroup();
                continue;
            }
        }
        if (!ok) {
            progress.Close();
            Exclaim(Format(IDS_RESTORE_STOPPED, count, count - 1, added, replaced, count - 1 - added - replaced), path);
            stopped = true;
            break;
        }
        progress.SetPercent(static_cast<int>(source->GetPosition() * 100 / bytes.size()));
    }
    if (stopped) return false;
    progress.SetPercent(100);
    progress.Close();
    if (!restored.IsEmpty()) {
        Refill(false, true);
        SelectRecordList(restored);
    }
    return source->GetStatus() == AArchiveStatus::End;
}

bool ADatabaseView::BuildRecordClipboardData(std::string& block) {
    block.clear();
    const int selected = m_list.GetSelectedCount();
    if (selected > ARecordClipboardWriter::kMaxRecords) {
        Exclaim(MString(IDS_TOO_MANY_RECORDS).ToStdString());
        return false;
    }
    if (!m_database) return false;
    AWaitCursor wait;
    ARecordClipboardWriter writer;
    MRecord record;
    long unread = 0;
    ABulkReads reads;
    for (int i = 0; i < m_list.GetRowCount(); ++i) {
        if (!m_list.GetSel(i)) continue;
        double id = m_list.GetItemRecordId(i, true);
        if (id == 0.0) continue;  // a caption row
        record.Reset();
        if (!m_database->ReadRecord(record, id) || !writer.Add(record)) {
            ++unread;
            continue;
        }
    }
    // Nothing is left out without a word: the count of what was copied is said.
    if (unread > 0) Exclaim(Format(IDS_COPY_NOT_READ, unread, writer.GetCount()));
    if (writer.GetCount() == 0) return false;
    block = writer.GetBytes();
    return true;
}

void ADatabaseView::OnListCopyRecords() {
    if (m_document && !m_document->SaveModified()) return;
    std::string block;
    if (!BuildRecordClipboardData(block)) return;
    if (!m_host->SetRecordClipboard(block)) Exclaim(MString(IDS_INSUFFICIENT_MEMORY).ToStdString());
}

int ADatabaseView::PasteRecordClipboardData(const std::string& block) {
    if (!m_database) return 0;
    ARecordClipboardReader reader(block);
    const int count = reader.GetCount();
    // The count byte is signed: 0 or above 127 is nothing to paste.
    if (count <= 0 || count > 127) return 0;
    AProgress progress(count > 1, IDS_PASTING_RECORDS);
    ADBKeyList pasted(true);
    MRecord record;
    int done = 0;
    bool damaged = false;
    for (;;) {
        AArchiveStatus status = reader.Next(record);
        if (status == AArchiveStatus::Damaged) damaged = true;
        if (status != AArchiveStatus::Ok) break;
        // Pasted records are new: what the user may not change stays empty.
        record.KeepProtectedFields(nullptr);
        bool ok = m_document ? m_document->InsertRecord(record, false) : m_database->AddRecord(record, false);
        if (!ok) break;
        pasted.Add(ADBKeyRecord(record.GetId()));
        ++done;
        progress.SetPercent(done * 100 / count);
    }
    progress.Close();
    if (done > 0) {
        Refill(false, true);
        SelectRecordList(pasted);
    }
    if (damaged) Exclaim(Format(IDS_CLIPBOARD_DAMAGED, done));
    else if (done < count) Exclaim(Format(IDS_RESTORE_STOPPED, done + 1, done));
    return done;
}

void ADatabaseView::OnListPasteRecords() {
    if (m_document && !m_document->SaveModified()) return;
    AWaitCursor wait;
    std::string block;
    if (!m_host->GetRecordClipboard(block)) return;
    PasteRecordClipboardData(block);
}
