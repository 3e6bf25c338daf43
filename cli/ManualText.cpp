#include "ManualText.h"

#include "ImageFormat.h"
#include "Verbs.h"

#include <QRegularExpression>
#include <QSet>

QString roffSynopsis(const QString& synopsis) {
    QString out;
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9._-]+"));
    static const QRegularExpression upper(QStringLiteral("[A-Z]"));
    qsizetype at = 0;
    for (const QRegularExpressionMatch& m : word.globalMatch(synopsis)) {
        out += synopsis.mid(at, m.capturedStart() - at);
        QString w = m.captured();
        QString dots;
        if (w.endsWith(QLatin1String("..."))) {
            w.chop(3);
            dots = QStringLiteral("...");
        }
        const bool placeholder = w == w.toUpper() && w.contains(upper);
        w.replace('-', QLatin1String("\\-"));
        out +=
            (placeholder ? QLatin1String("\\fI") : QLatin1String("\\fB")) + w + QLatin1String("\\fR") + dots;
        at = m.capturedEnd();
    }
    return out + synopsis.mid(at);
}

bool fillManualTemplate(const QString& text, QString* filled, QString* error) {
    static const QRegularExpression placeholder(QStringLiteral("@([A-Z_]+)(?: ([a-z-]+))?@"));
    QString out;
    QSet<QString> headed;
    qsizetype at = 0;
    for (const QRegularExpressionMatch& m : placeholder.globalMatch(text)) {
        out += text.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString name = m.captured(1);
        const QString argument = m.captured(2);
        if (name == QLatin1String("VERB")) {
            const Verb* verb = nullptr;
            for (const Verb& v : cliVerbs())
                if (argument == QLatin1String(v.name)) verb = &v;
            if (!verb || headed.contains(argument)) {
                *error =
                    QStringLiteral("%1: %2").arg(m.captured(), verb ? "a second heading" : "no such verb");
                return false;
            }
            headed.insert(argument);
            out += roffSynopsis(QStringLiteral("%1 %2")
                                    .arg(QLatin1String(verb->name), QLatin1String(verb->synopsis))
                                    .trimmed());
            continue;
        }
        const QString key = argument.isEmpty() ? name : QString(); // only VERB takes a word
        if (key == QLatin1String("CLI_SYNOPSIS"))
            out += roffSynopsis(QLatin1String(CliSynopsis));
        else if (key == QLatin1String("PHOTO_FORMATS"))
            out += photoFormatsForManual();
        else if (key == QLatin1String("REFUSED_FORMATS"))
            out += refusedFormatsForManual();
        else if (key == QLatin1String("PHOTO_MIME_TYPES"))
            out += photoMimeTypes();
        else {
            *error = m.captured() + QStringLiteral(": unknown placeholder");
            return false;
        }
    }
    out += text.mid(at);
    // A page that heads verbs heads every verb of the table.
    if (!headed.isEmpty())
        for (const Verb& v : cliVerbs())
            if (!headed.contains(QLatin1String(v.name))) {
                *error = QStringLiteral("no heading @VERB %1@").arg(QLatin1String(v.name));
                return false;
            }
    *filled = out;
    return true;
}
