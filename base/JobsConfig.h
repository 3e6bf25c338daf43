#pragma once
// The scheduled jobs' settings (the nightly history, the daily photo change): one small file beside
// kestrova.ini (~/.config/Kestrova/jobs.conf) that the systemd user service reads as its environment file and
// the program reads here, so that the job, `check` and the main window name the same archive. Lines
// "NAME=value"; "#" starts a comment.
//
//   KESTROVA_EXPORT_DIR=/home/owner/kestrova/exports
//   KESTROVA_ARCHIVE_DIR=/home/owner/kestrova/archive
//   KESTROVA_MAX_AGE=2d
//   KESTROVA_PHOTOS_FOLDER=/home/owner/Pictures/frame
//   KESTROVA_PHOTOS_FILL=crop
//   KESTROVA_PHOTOS_PICK=next

#include <QString>

struct JobsConfig {
    QString exportFolder;  ///< KESTROVA_EXPORT_DIR: where each night's three files go
    QString archiveFolder; ///< KESTROVA_ARCHIVE_DIR: the archive they are merged into
    QString maxAge;        ///< KESTROVA_MAX_AGE: how old the newest record may be ("2d", "36h"); empty: 2d
    QString photosFolder;  ///< KESTROVA_PHOTOS_FOLDER: the folder the daily photo change takes four from
    QString photosFill;    ///< KESTROVA_PHOTOS_FILL: its `photos --fill`; empty: fit
    QString photosPick;    ///< KESTROVA_PHOTOS_PICK: its `photos --pick`; empty: next
};

/// Where the file is: beside the user settings' file.
QString jobsConfigPath();
/// Reads the file. False with *error empty when there is none; false with a message naming the file and the
/// line when a line is not NAME=value of a known name.
bool readJobsConfig(JobsConfig* config, QString* error, const QString& path = jobsConfigPath());

/// A duration as the options and the file write it: a number with d (days), h (hours) or m (minutes); a
/// bare number is days. Milliseconds; -1 when it cannot be read.
qint64 parseAge(const QString& text);
