// The archive's commit is on the disk when a merge returns: SQLite's own file layer (a VFS that passes every
// call to the system's and writes down each write, sync and delete) shows the rollback journal synced before
// the database is overwritten and the database synced before the journal goes. A connection left at
// synchronous=OFF or NORMAL, or a journal mode that skips it, fails here, which no power cut in a test could
// show.
#include "HistoryArchive.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Op { Write, Sync, Delete };
enum class Which { Database, Journal, Other };
struct Event {
    Op op;
    Which which;
};
std::vector<Event> events;

Which whichFile(const char* name) {
    if (!name) return Which::Other;
    const std::string n(name);
    auto endsWith = [&](const char* tail) {
        const size_t len = std::strlen(tail);
        return n.size() >= len && n.compare(n.size() - len, len, tail) == 0;
    };
    if (endsWith("-journal")) return Which::Journal;
    // A new archive is written under a hidden name and renamed into place once committed.
    if (endsWith(".sqlite") || endsWith(".sqlite.new")) return Which::Database;
    return Which::Other;
}

// The recording layer: each file wraps the system's file of the same name.
struct RecordingFile {
    sqlite3_file base;
    Which which;
    sqlite3_file* real; // allocated after this struct, szOsFile of the system's layer
};
sqlite3_vfs* systemVfs = nullptr;

sqlite3_file* realOf(sqlite3_file* f) {
    return reinterpret_cast<RecordingFile*>(f)->real;
}

int fileClose(sqlite3_file* f) {
    const int rc = realOf(f)->pMethods ? realOf(f)->pMethods->xClose(realOf(f)) : SQLITE_OK;
    return rc;
}
int fileRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
    return realOf(f)->pMethods->xRead(realOf(f), buf, n, at);
}
int fileWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    events.push_back({Op::Write, reinterpret_cast<RecordingFile*>(f)->which});
    return realOf(f)->pMethods->xWrite(realOf(f), buf, n, at);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int fileSync(sqlite3_file* f, int flags) {
    events.push_back({Op::Sync, reinterpret_cast<RecordingFile*>(f)->which});
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int fileLock(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int fileUnlock(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int fileCheckLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int fileSectorSize(sqlite3_file* f) {
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int fileDeviceCharacteristics(sqlite3_file* f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}

// Version 1 methods: no shared memory or memory mapping, which the rollback journal does not use.
const sqlite3_io_methods recordingMethods = {1,
                                             fileClose,
                                             fileRead,
                                             fileWrite,
                                             fileTruncate,
                                             fileSync,
                                             fileSize,
                                             fileLock,
                                             fileUnlock,
                                             fileCheckLock,
                                             fileControl,
                                             fileSectorSize,
                                             fileDeviceCharacteristics,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr};

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<RecordingFile*>(f);
    file->which = whichFile(name);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->base.pMethods = nullptr;
    const int rc = systemVfs->xOpen(systemVfs, name, file->real, flags, outFlags);
    if (file->real->pMethods) file->base.pMethods = &recordingMethods;
    return rc;
}
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    events.push_back({Op::Delete, whichFile(name)});
    return systemVfs->xDelete(systemVfs, name, syncDir);
}

sqlite3_vfs recordingVfs;

// The last index of an event, -1 if none.
int lastOf(Op op, Which which, int before = INT32_MAX) {
    int found = -1;
    for (int i = 0; i < int(events.size()) && i < before; ++i)
        if (events[size_t(i)].op == op && events[size_t(i)].which == which) found = i;
    return found;
}
int firstOf(Op op, Which which, int from = 0) {
    for (int i = from; i < int(events.size()); ++i)
        if (events[size_t(i)].op == op && events[size_t(i)].which == which) return i;
    return -1;
}

QByteArray day(int d, double value) {
    return "2024,1," + QByteArray::number(d) + ',' + QByteArray::number(value, 'f', 2) +
           ",0.50,0.00,0.50,0.00,0.0,0.0";
}
QList<ArchiveInput> dayInput(int d, double value) {
    KeyedLines k;
    k.lines.append(day(d, value));
    k.keys.append(historyRecordKey(HistoryDaily, k.lines.first()).value_or(-1));
    return {{HistoryDaily, k}};
}

} // namespace

class TestArchiveDurability : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        systemVfs = sqlite3_vfs_find(nullptr);
        QVERIFY(systemVfs);
        recordingVfs = *systemVfs;
        recordingVfs.iVersion = 1; // no syscall overrides: the system layer's own stay in force
        recordingVfs.zName = "kestrova-recording";
        recordingVfs.szOsFile = int(sizeof(RecordingFile)) + systemVfs->szOsFile;
        recordingVfs.xOpen = vfsOpen;
        recordingVfs.xDelete = vfsDelete;
        recordingVfs.pNext = nullptr;
        QCOMPARE(sqlite3_vfs_register(&recordingVfs, 1), SQLITE_OK); // the default from here on
    }
    void cleanupTestCase() { sqlite3_vfs_unregister(&recordingVfs); }

    // The first merge makes the database; the second changes a page the first wrote, through the journal.
    void commitIsOnDisk_data() {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new archive") << false;
        QTest::newRow("archive with records") << true;
    }
    void commitIsOnDisk() {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (existing) QVERIFY(mergeIntoArchive(dir.path(), dayInput(1, 1)).ok);
        events.clear();
        const ArchiveResult r = mergeIntoArchive(dir.path(), dayInput(2, 2));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.kinds[HistoryDaily].lines.size(), qsizetype(existing ? 2 : 1));

        const int lastWrite = lastOf(Op::Write, Which::Database);
        QVERIFY(lastWrite >= 0);
        // The database's last write is synced before the merge returns.
        QVERIFY(firstOf(Op::Sync, Which::Database, lastWrite) > lastWrite);
        if (existing) {
            // The journal holds the old pages on the disk before the first page of the database is
            // overwritten, and it goes only once the database's new pages are synced.
            const int firstWrite = firstOf(Op::Write, Which::Database);
            const int journalSync = lastOf(Op::Sync, Which::Journal, firstWrite);
            QVERIFY(journalSync >= 0);
            // synchronous=FULL: the journal's pages and then its header, which names them, are synced each.
            int journalSyncs = 0;
            for (int i = 0; i < firstWrite; ++i)
                journalSyncs += events[size_t(i)].op == Op::Sync && events[size_t(i)].which == Which::Journal;
            QCOMPARE(journalSyncs, 2);
            QVERIFY(lastOf(Op::Write, Which::Journal, firstWrite) < journalSync);
            const int journalGone = firstOf(Op::Delete, Which::Journal, lastWrite);
            QVERIFY(journalGone > firstOf(Op::Sync, Which::Database, lastWrite));
        }
    }
};

QTEST_GUILESS_MAIN(TestArchiveDurability)
#include "tst_archivedurability.moc"
