#include "Diagnostics.h"

#include "Cp932.h"
#include "FileCommit.h"
#include "Flags.h"
#include "Protocol.h"
#include "ReplyList.h"
#include "SystemReason.h"

#include <QDir>

namespace {

QByteArray withHex2(const char* head, int value) {
    return QByteArray(head) + QByteArray::number(value, 16).toUpper().rightJustified(2, '0');
}

} // namespace

QByteArray partReadCommand(int part) {
    return withHex2("PR", part);
}

QByteArray errorScreenCommand(int code) {
    return withHex2("R", code);
}

bool errorCodeAllowed(int code) {
    return code >= 2;
}

QByteArray photoTestCommand(int slot) {
    return QByteArray("B") + QByteArray::number(slot);
}

QByteArray photoDeleteCommand(int slot) {
    return QByteArray("H") + QByteArray::number(slot);
}

QString storedCountText(const QString& reply) {
    return QStringLiteral("格納枚数：") + reply + QStringLiteral("枚");
}

QString noAnswerText(TFtdiUSB::WaitEnd end) {
    switch (end) {
    case TFtdiUSB::WaitEnd::Line:
    case TFtdiUSB::WaitEnd::Closing:
        return QString();
    case TFtdiUSB::WaitEnd::Timeout:
        return QStringLiteral("（表示ユニットから応答がありません）");
    case TFtdiUSB::WaitEnd::Failed:
        return QStringLiteral("（USB通信にエラーが発生しました）");
    }
    return QString();
}

TFtdiUSB::WaitEnd runDiagnostic(TFtdiUSB& usb, const QByteArray& command, DiagReading reading,
                                const std::function<void(const QString&)>& show,
                                const std::function<void()>& betweenLines) {
    auto shown = [&show](const QString& line) {
        if (show && !line.isNull()) show(line);
    };
    switch (reading) {
    case DiagReading::None:
        usb.SendCommand(command);
        return TFtdiUSB::WaitEnd::Line;
    case DiagReading::Single: {
        usb.SendCommand(command);
        usb.WaitReply();
        const TFtdiUSB::WaitEnd end = usb.lastWaitEnd();
        shown(end == TFtdiUSB::WaitEnd::Line ? fromCp932(usb.ReplyText) : noAnswerText(end));
        return end;
    }
    case DiagReading::List:
    case DiagReading::ListWithoutEnd:
        break;
    }
    AwaitingReply = 1;
    usb.SendCommand(command); // a failed send shows as the failed wait that follows
    const bool showEnd = reading == DiagReading::List;
    const TFtdiUSB::WaitEnd end = readReplyList(
        usb,
        [&](uint8_t) {
            if (showEnd || AwaitingReply != 0) shown(fromCp932(usb.ReplyText));
        },
        betweenLines);
    shown(noAnswerText(end));
    return end;
}

QString dumpFileName(const QDateTime& localTime) {
    return localTime.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".csv");
}

DumpResult dumpBuffer(TFtdiUSB& usb, const QString& folder, const std::function<void(const QString&)>& show,
                      const QDateTime& now) {
    DumpResult r;
    if (usb.SendCommand("XB") != 0) {
        r.end = DumpEnd::SendFailed;
        r.message = QStringLiteral("「XB」を送れません。USB通信にエラーが発生しました");
        return r;
    }
    r.fileName = QDir(folder).filePath(dumpFileName(now.isValid() ? now : QDateTime::currentDateTime()));

    if (usb.ReadBlock() != proto::DumpBlock) {
        r.end = DumpEnd::NoBlock;
        r.message = QStringLiteral(
                        "表示ユニットからバッファデータ（%1 バイト）が届きません。ファイルは作成していません")
                        .arg(proto::DumpBlock);
        return r;
    }
    QByteArray text;
    text.reserve(proto::DumpBlock * 6 + 4096);
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < proto::DumpBlock; ++i) {
        const uint8_t b = RxBuffer[i];
        const char line[] = {'0', 'x', digits[b >> 4], digits[b & 15], '\r', '\n'};
        text.append(line, sizeof line);
    }

    AwaitingReply = 1;
    if (usb.SendCommand("XA") != 0) {
        r.end = DumpEnd::SendFailed;
        r.message =
            QStringLiteral("「XA」を送れません。USB通信にエラーが発生しました。ファイルは作成していません");
        return r;
    }
    const TFtdiUSB::WaitEnd end = readReplyList(usb, [&](uint8_t) {
        text += usb.ReplyText + "\r\n";
        if (show) show(fromCp932(usb.ReplyText));
    });
    if (end != TFtdiUSB::WaitEnd::Line) {
        if (show && !noAnswerText(end).isEmpty()) show(noAnswerText(end));
        r.end = DumpEnd::ListCut;
        r.message = QStringLiteral(
            "表示ユニットからの「XA」の応答が「?」の前で途切れました。ファイルは作成していません");
        return r;
    }

    FileFailure failure;
    if (!replaceFile(r.fileName, text, &failure)) {
        r.end = DumpEnd::WriteFailed;
        r.message = QStringLiteral("ダンプファイル「%1」を書き込めません（%2）")
                        .arg(QDir::toNativeSeparators(r.fileName), systemReason(failure.error));
    }
    return r;
}
