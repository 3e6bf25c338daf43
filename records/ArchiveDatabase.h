#pragma once
// The archive's one file of truth: an SQLite database with a row per record (kind, key, the date as text,
// the unit's line exactly as sent, the transfer it came from, when it was merged). A rollback journal with
// synchronous=FULL: a power cut or a kill leaves the last commit, and between merges the whole archive is
// the one file, so any copy of the folder (cloud, NAS, FAT, cp -rL, zip) carries all of it. Widget-free.

#include "HistoryArchive.h"

#include <QString>
#include <array>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

class ArchiveDatabase {
public:
    ArchiveDatabase() = default;
    ArchiveDatabase(const ArchiveDatabase&) = delete;
    ArchiveDatabase& operator=(const ArchiveDatabase&) = delete;
    ~ArchiveDatabase() { close(); }

    static QString fileName() { return QStringLiteral("kestrova-archive.sqlite"); }

    /// Opens an existing archive database. forWriting also checks every page (quick_check), so that a
    /// damaged file is refused before anything is written into it. False with a message naming the file,
    /// giving SQLite's reason in Japanese and, for a damaged file, the remedy.
    bool open(const QString& path, bool forWriting, QString* error);
    /// Makes a new database (path must not exist) with the archive's table.
    bool create(const QString& path, QString* error);
    void close();

    /// A kind's rows by key, with each line's transfer.
    bool read(HistoryKind kind, KeyedLines* records, QString* error);
    /// The newest key of each kind that has rows.
    bool newestKeys(std::array<std::optional<qint64>, HistoryKindCount>* keys, QString* error);
    /// A stored setting ("encoding"); empty when not set.
    QString setting(const QString& name);

    bool begin(QString* error);
    bool put(HistoryKind kind, qint64 key, const QByteArray& line, qint64 transfer, const QString& mergedAt,
             QString* error);
    bool putSetting(const QString& name, const QString& value, QString* error);
    bool commit(QString* error);
    void rollback();

    const QString& path() const { return path_; }

private:
    bool exec(const char* sql, const QString& doing, QString* error);
    QString failure(int rc, const QString& doing) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* put_ = nullptr;
    QString path_;
};

/// The remedy for a damaged database, said with its refusal.
QString damagedDatabaseRemedy(const QString& path);
