#pragma once
// What the decoding libraries say while a picture is decoded. libpng (through Qt's reader), libtiff and Qt's
// image readers report damaged data only as warnings and still hand back a picture with the missing rows made
// up; a decode during which anything was said is refused. Their English never reaches standard error: what a
// watch hears is given to the wire trace with the file's name by the decoder that refuses it, and what they
// say outside any watch goes to the wire trace as it is.

#include <QString>
#include <QStringList>

/// Listens, on the thread that made it and for its lifetime, to Qt's warnings and to libtiff's errors and
/// warnings. Watches nest: the innermost one hears.
class DecodeWatch {
public:
    DecodeWatch();
    ~DecodeWatch();
    DecodeWatch(const DecodeWatch&) = delete;
    DecodeWatch& operator=(const DecodeWatch&) = delete;

    /// Adds what a library said about the data (a decoder's own warning hook may call it too).
    void hear(const QString& message) { heard_.append(message); }
    const QStringList& heard() const { return heard_; }
    bool quiet() const { return heard_.isEmpty(); }

private:
    QStringList heard_;
    DecodeWatch* outer_;
};
