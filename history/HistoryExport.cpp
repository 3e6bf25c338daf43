// The history window's export: the chart as PNG or SVG at a chosen size, the shown series as CSV.
#include "HistoryChart.h"
#include "HistoryWindow.h"
#include "ui_HistoryWindow.h"

#include "FileCommit.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

bool HistoryWindow::exportTo(const QString& path, const ExportChoice& choice) {
    const QString cannotWrite =
        QStringLiteral("ファイル「%1」を書き込めませんでした").arg(QDir::toNativeSeparators(path));
    switch (choice.format) {
    case ExportChoice::Png: {
        const QSize pixels = (QSizeF(choice.size) * choice.ratio).toSize();
        QImage image(pixels, QImage::Format_RGB32);
        image.setDevicePixelRatio(choice.ratio);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            chart_->renderAt(&painter, choice.size, exportTitle(choice.size.width()));
        }
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        // Replaced, never written through: a link planted at the name stays untouched.
        if (!image.save(&png, "PNG") || !replaceFile(path, png.data(), nullptr)) {
            lastError_ = cannotWrite;
            return false;
        }
        return true;
    }
    case ExportChoice::Svg: {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(choice.size);
        svg.setViewBox(QRect(QPoint(), choice.size));
        svg.setTitle(
            QString(exportTitle(choice.size.width())).replace(QStringLiteral("<br>"), QStringLiteral(" ")));
        {
            QPainter painter(&svg);
            chart_->renderAt(&painter, choice.size, exportTitle(choice.size.width()));
        }
        if (!replaceFile(path, file.data(), nullptr)) {
            lastError_ = cannotWrite;
            return false;
        }
        return true;
    }
    default: {
        const QByteArray csv =
            historyPeriodsCsv(periods_, chosenColumns(), costShown(),
                              choice.cp932 ? PeriodCsvEncoding::Cp932 : PeriodCsvEncoding::Utf8Bom,
                              ui->chkLastYear->isChecked() ? &lastYear_ : nullptr);
        if (csv.isEmpty()) {
            lastError_ = QStringLiteral("CSV を Shift_JIS（CP932）で書けません。UTF-8 を選んでください");
            return false;
        }
        if (!replaceFile(path, csv, nullptr)) {
            lastError_ = cannotWrite;
            return false;
        }
        return true;
    }
    }
}
