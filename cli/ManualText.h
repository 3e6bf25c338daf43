#pragma once
// The package's texts made from the tables at build time (kestrova-doc-lists): the verbs' headings and the
// synopsis of the manual page, and the lists of photo formats of the manual pages and the desktop entry. A
// new verb or format is then its row; the files keep only the prose.

#include <QString>

/// A synopsis as a manual page writes it: placeholders (upper-case words) in italics, the words to type in
/// bold, brackets, bars, commas and "..." in roman, every hyphen escaped.
QString roffSynopsis(const QString& synopsis);

/// A template with its placeholders filled: @CLI_SYNOPSIS@, @VERB name@ (the verb's heading line),
/// @PHOTO_FORMATS@, @REFUSED_FORMATS@, @PHOTO_MIME_TYPES@. Returns false with *error set when the template
/// names a placeholder or a verb the program does not know, or leaves out a verb of the table where it heads
/// verbs.
bool fillManualTemplate(const QString& text, QString* filled, QString* error);
