#include "ArchiveDatabase.h"

#include "SystemReason.h"
#include "WireTrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sqlite3.h>

namespace {

// Marks the file as ours ("KSTV"): a database of another program is not taken for an archive.
constexpr int kApplicationId = 0x4B535456;
constexpr int kSchemaVersion = 1;

// SQLite's reasons, as the owner reads them. The English text goes to the wire trace only.
QString sqliteReason(sqlite3* db, int rc) {
    switch (rc & 0xFF) {
    case SQLITE_CORRUPT:
        return QStringLiteral("データベースが壊れています");
    case SQLITE_NOTADB:
        return QStringLiteral("データベースのファイルではありません");
    case SQLITE_FULL:
        return systemReason(ENOSPC);
    case SQLITE_READONLY:
        return QStringLiteral("書き込みが許されていません");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return systemReason(EACCES);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("他のプログラムが使用中です");
    case SQLITE_NOMEM:
        return systemReason(ENOMEM);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        if (db && sqlite3_system_errno(db) != 0) return systemReason(sqlite3_system_errno(db));
        return rc == SQLITE_CANTOPEN ? QStringLiteral("開けません")
                                     : QStringLiteral("読み書きに失敗しました");
    default:
        return QStringLiteral("SQLiteのエラー %1").arg(rc);
    }
}

bool damaged(int rc) {
    return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB;
}

} // namespace

QString damagedDatabaseRemedy(const QString& path) {
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    return QStringLiteral(
               "何も変更していません。最後に正しく書き込んだ記録は同じフォルダの hourly.csv、"
               "daily.csv、monthly.csv にあります。データベースを別の名前に変えてから"
               "（例: mv \"%1\" \"%1.damaged\"）もう一度取り込むと、それらのファイルから作り直します"
               "（フォルダ「%2」）")
        .arg(QDir::toNativeSeparators(path), folder);
}

QString ArchiveDatabase::failure(int rc, const QString& doing) const {
    if (WireTrace* trace = activeWireTrace())
        trace->note(QStringLiteral("sqlite %1: %2 (%3)")
                        .arg(path_, QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)))
                        .arg(rc));
    QString text = QStringLiteral("アーカイブのデータベース「%1」を%2ませんでした（%3）")
                       .arg(QDir::toNativeSeparators(path_), doing, sqliteReason(db_, rc));
    if (damaged(rc)) text += QStringLiteral("。") + damagedDatabaseRemedy(path_);
    return text;
}

bool ArchiveDatabase::exec(const char* sql, const QString& doing, QString* error) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    *error = failure(rc, doing);
    return false;
}

bool ArchiveDatabase::open(const QString& path, bool forWriting, QString* error) {
    close();
    path_ = path;
    const QString reading = QStringLiteral("読み込め");
    // A reader that may write opens for writing too: a merge killed halfway leaves a journal that the next
    // one to open the file plays back, and a read-only reader could not.
    const bool writable = forWriting || QFileInfo(path).isWritable();
    const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOFOLLOW;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        *error = failure(rc, reading);
        close();
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 20000);
    // The journal setting is the file's; synchronous is the connection's.
    if (!exec("PRAGMA synchronous=FULL", reading, error)) return false;
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA application_id", -1, &st, nullptr);
    int id = 0;
    if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) id = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) {
        *error = failure(rc, reading);
        close();
        return false;
    }
    // An empty file or another program's database is no archive: refused, never filled in.
    if (id != kApplicationId) {
        *error = failure(SQLITE_NOTADB, reading);
        close();
        return false;
    }
    if (forWriting) {
        rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &st, nullptr);
        QString verdict;
        while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (verdict.isEmpty())
                verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            rc = SQLITE_OK;
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE || verdict != QLatin1String("ok")) {
            if (WireTrace* trace = activeWireTrace(); trace && rc == SQLITE_DONE)
                trace->note(QStringLiteral("sqlite %1: quick_check: %2").arg(path_, verdict));
            *error = failure(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc, reading);
            close();
            return false;
        }
    }
    return true;
}

bool ArchiveDatabase::create(const QString& path, QString* error) {
    close();
    path_ = path;
    const QString making = QStringLiteral("作成でき");
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        *error = failure(rc, making);
        close();
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    const QByteArray schema = QByteArrayLiteral("PRAGMA journal_mode=DELETE;"
                                                "PRAGMA synchronous=FULL;"
                                                "PRAGMA application_id=") +
                              QByteArray::number(kApplicationId) +
                              QByteArrayLiteral(";PRAGMA user_version=") +
                              QByteArray::number(kSchemaVersion) +
                              QByteArrayLiteral(";BEGIN;"
                                                "CREATE TABLE records(kind INTEGER NOT NULL,"
                                                " key INTEGER NOT NULL, date TEXT NOT NULL,"
                                                " line BLOB NOT NULL, transfer INTEGER NOT NULL,"
                                                " merged TEXT NOT NULL, PRIMARY KEY(kind, key))"
                                                " WITHOUT ROWID;"
                                                "CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT);"
                                                "COMMIT;");
    if (!exec(schema.constData(), making, error)) {
        close();
        return false;
    }
    return true;
}

void ArchiveDatabase::close() {
    if (put_) sqlite3_finalize(put_);
    put_ = nullptr;
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool ArchiveDatabase::read(HistoryKind kind, KeyedLines* records, QString* error) {
    *records = {};
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT key, line, transfer FROM records WHERE kind=? ORDER BY key", -1,
                                &st, nullptr);
    if (rc == SQLITE_OK) sqlite3_bind_int(st, 1, int(kind));
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        records->keys.append(sqlite3_column_int64(st, 0));
        records->lines.append(
            QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 1)), sqlite3_column_bytes(st, 1)));
        records->transfers.append(sqlite3_column_int64(st, 2));
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE) return true;
    *error = failure(rc, QStringLiteral("読み込め"));
    return false;
}

bool ArchiveDatabase::newestKeys(std::array<std::optional<qint64>, HistoryKindCount>* keys, QString* error) {
    keys->fill(std::nullopt);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT kind, MAX(key) FROM records GROUP BY kind", -1, &st, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const int kind = sqlite3_column_int(st, 0);
        if (kind >= 0 && kind < HistoryKindCount) (*keys)[size_t(kind)] = sqlite3_column_int64(st, 1);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE) return true;
    *error = failure(rc, QStringLiteral("読み込め"));
    return false;
}

QString ArchiveDatabase::setting(const QString& name) {
    sqlite3_stmt* st = nullptr;
    QString value;
    if (sqlite3_prepare_v2(db_, "SELECT value FROM settings WHERE name=?", -1, &st, nullptr) == SQLITE_OK) {
        const QByteArray n = name.toUtf8();
        sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    return value;
}

bool ArchiveDatabase::begin(QString* error) {
    // IMMEDIATE: the write lock now (waiting for readers up to the busy time), not halfway through.
    return exec("BEGIN IMMEDIATE", QStringLiteral("書き込め"), error);
}

bool ArchiveDatabase::put(HistoryKind kind, qint64 key, const QByteArray& line, qint64 transfer,
                          const QString& mergedAt, QString* error) {
    int rc = SQLITE_OK;
    if (!put_)
        rc = sqlite3_prepare_v2(db_,
                                "INSERT OR REPLACE INTO records(kind, key, date, line, transfer, merged)"
                                " VALUES(?, ?, ?, ?, ?, ?)",
                                -1, &put_, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray date = historyKeyText(kind, key).toUtf8(), merged = mergedAt.toUtf8();
        sqlite3_bind_int(put_, 1, int(kind));
        sqlite3_bind_int64(put_, 2, key);
        sqlite3_bind_text(put_, 3, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(put_, 4, line.constData(), int(line.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(put_, 5, transfer);
        sqlite3_bind_text(put_, 6, merged.constData(), int(merged.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(put_);
        sqlite3_reset(put_);
    }
    if (rc == SQLITE_DONE) return true;
    *error = failure(rc, QStringLiteral("書き込め"));
    return false;
}

bool ArchiveDatabase::putSetting(const QString& name, const QString& value, QString* error) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO settings(name, value) VALUES(?, ?)", -1, &st,
                                nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray n = name.toUtf8(), v = value.toUtf8();
        sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE) return true;
    *error = failure(rc, QStringLiteral("書き込め"));
    return false;
}

bool ArchiveDatabase::commit(QString* error) {
    return exec("COMMIT", QStringLiteral("書き込め"), error);
}

void ArchiveDatabase::rollback() {
    if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}
